#!/usr/bin/env python3
"""The screenshots that doc/service-guide.md shows, made by the end-to-end
tests (each a NAME.png in a folder of its build).

    guide_screenshots.py check PLATFORM DIR
        every screenshot of PLATFORM (linux or windows) that the guide
        names is a PNG file in DIR; the missing ones are listed
    guide_screenshots.py collect LINUX_DIR WINDOWS_DIR
        copies them into doc/screenshots/<platform>/, and removes the PNGs
        there that the guide no longer names; nothing is copied when one
        is missing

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
    """The names of the platform's screenshots in the guide, in order."""
    with open(GUIDE, encoding='utf-8') as f:
        text = f.read()
    names = []
    for name in re.findall(r'\]\(screenshots/' + platform + r'/([A-Za-z0-9_-]+)\.png\)', text):
        if name not in names:
            names.append(name)
    return names


def is_png(path):
    try:
        with open(path, 'rb') as f:
            return f.read(len(PNG_SIGNATURE)) == PNG_SIGNATURE
    except OSError:
        return False


def missing(platform, folder):
    return [n for n in named(platform) if not is_png(os.path.join(folder, n + '.png'))]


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


def collect(folders):
    status = 0
    for platform in PLATFORMS:
        absent = missing(platform, folders[platform])
        report(platform, folders[platform], absent)
        status |= 1 if absent else 0
    if status:
        return status
    for platform in PLATFORMS:
        dest = os.path.join(SHOTS, platform)
        os.makedirs(dest, exist_ok=True)
        names = named(platform)
        for name in names:
            shutil.copyfile(os.path.join(folders[platform], name + '.png'), os.path.join(dest, name + '.png'))
        for file in os.listdir(dest):
            if file.endswith('.png') and file[:-4] not in names:
                os.remove(os.path.join(dest, file))
        print(f'{len(names)} {platform} screenshots in {dest}')
    return 0


def main(args):
    if len(args) == 3 and args[0] == 'check' and args[1] in PLATFORMS:
        return check(args[1], args[2])
    if len(args) == 3 and args[0] == 'collect':
        return collect(dict(zip(PLATFORMS, args[1:])))
    print(__doc__.strip().split('\n\n')[1], file=sys.stderr)
    return 64


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
