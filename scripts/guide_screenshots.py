#!/usr/bin/env python3
"""The screenshots that doc/service-guide.md shows, made by the end-to-end
tests (each a NAME.png in a folder of its build). The guide shows
screenshots/<platform>/NAME.png, from NAME.png of that platform's folder,
and screenshots/<language>/<platform>-NAME.png, from <language>/NAME.png.

    guide_screenshots.py check PLATFORM DIR
        every screenshot of PLATFORM (linux or windows) that the guide
        names is a PNG file in DIR; the missing ones are listed
    guide_screenshots.py check committed PLATFORM
        the same for the copies in doc/screenshots/
    guide_screenshots.py collect LINUX_DIR WINDOWS_DIR
        copies them into doc/screenshots/, and removes the PNGs of the
        platform there that the guide no longer names; nothing is copied
        when one is missing

Exit status 0 when all are there, 1 when one is missing, 64 on a usage error.
"""
import os
import re
import shutil
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GUIDE = os.path.join(ROOT, 'doc', 'service-guide.md')
SHOTS = os.path.join(ROOT, 'doc', 'screenshots')
PLATFORMS = ('linux', 'windows')
PNG_SIGNATURE = b'\x89PNG\r\n\x1a\n'


def named(platform):
    """The platform's screenshots in the guide, in order: the name of each
    in the build's folder and in doc/screenshots/, without .png."""
    with open(GUIDE, encoding='utf-8') as f:
        text = f.read()
    names = []
    for folder, name in re.findall(r'\]\(screenshots/([A-Za-z_]+)/([A-Za-z0-9_-]+)\.png\)', text):
        if folder == platform:
            pair = (name, f'{platform}/{name}')
        elif folder not in PLATFORMS and name.startswith(platform + '-'):
            pair = (f'{folder}/{name[len(platform) + 1:]}', f'{folder}/{name}')
        else:
            continue
        if pair not in names:
            names.append(pair)
    return names


def is_png(path):
    try:
        with open(path, 'rb') as f:
            return f.read(len(PNG_SIGNATURE)) == PNG_SIGNATURE
    except OSError:
        return False


def missing(platform, folder):
    return [n for n, _ in named(platform) if not is_png(os.path.join(folder, n + '.png'))]


def report(platform, folder, absent):
    for name in absent:
        print(f'missing: the {platform} screenshot {name}.png in {folder} (the guide shows it)',
              file=sys.stderr)


def check(platform, folder):
    if not named(platform):
        print(f'the guide shows no {platform} screenshot', file=sys.stderr)
        return 1
    absent = missing(platform, folder)
    report(platform, folder, absent)
    return 1 if absent else 0


def check_committed(platform):
    absent = [dest for _, dest in named(platform) if not is_png(os.path.join(SHOTS, dest + '.png'))]
    for name in absent:
        print(f'missing: the {platform} screenshot {name}.png in {SHOTS} (the guide shows it)', file=sys.stderr)
    return 1 if absent or not named(platform) else 0


def collect(folders):
    status = 0
    for platform in PLATFORMS:
        absent = missing(platform, folders[platform])
        report(platform, folders[platform], absent)
        status |= 1 if absent else 0
    if status:
        return status
    for platform in PLATFORMS:
        names = named(platform)
        kept = {dest for _, dest in names}
        for source, dest in names:
            os.makedirs(os.path.dirname(os.path.join(SHOTS, dest)), exist_ok=True)
            shutil.copyfile(os.path.join(folders[platform], source + '.png'), os.path.join(SHOTS, dest + '.png'))
        for folder in os.listdir(SHOTS):
            if not os.path.isdir(os.path.join(SHOTS, folder)) or (folder in PLATFORMS and folder != platform):
                continue
            for file in os.listdir(os.path.join(SHOTS, folder)):
                ours = folder == platform or file.startswith(platform + '-')
                if ours and file.endswith('.png') and f'{folder}/{file[:-4]}' not in kept:
                    os.remove(os.path.join(SHOTS, folder, file))
        print(f'{len(names)} {platform} screenshots in {SHOTS}')
    return 0


def main(args):
    if len(args) == 3 and args[0] == 'check' and args[1] == 'committed' and args[2] in PLATFORMS:
        return check_committed(args[2])
    if len(args) == 3 and args[0] == 'check' and args[1] in PLATFORMS:
        return check(args[1], args[2])
    if len(args) == 3 and args[0] == 'collect':
        return collect(dict(zip(PLATFORMS, args[1:])))
    print(__doc__.strip().split('\n\n')[1], file=sys.stderr)
    return 64


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
