#!/usr/bin/env python3
"""Draws the application icon (32x32 and 16x16, 16 colours) and writes it
twice: as res/app_icon.ico for the Windows resource script (with images of
48 and 64 pixels for high DPI) and as app_icon_data.cpp for the other
backends; and as PNGs of 16, 32, 48 and 256 pixels for the Linux desktop
(packaging/linux/icons). Run from src/app:
    python3 res/make_icon.py
"""
import struct
import zlib

# The 16 colours of the standard palette, 0xRRGGBB.
PALETTE = [
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
]
BLACK, DGREY, LGREY, WHITE = 0, 8, 7, 15
RED, GREEN, BLUE, YELLOW = 9, 10, 12, 11
TRANSPARENT = None


def canvas(size):
    return [[TRANSPARENT] * size for _ in range(size)]


def rect(img, x0, y0, x1, y1, colour):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            img[y][x] = colour


def box(img, x0, y0, x1, y1, fill, edge):
    rect(img, x0, y0, x1, y1, edge)
    rect(img, x0 + 1, y0 + 1, x1 - 1, y1 - 1, fill)


def printer(size):
    """A printer with a sheet coming out and three colour patches, the
    sensor's view of it (drawn for 32 x 32)."""
    img = canvas(size)
    s = size / 32.0

    def p(v):
        return int(round(v * s))

    # Sheet behind the printer, sticking out at the top.
    box(img, p(8), p(2), p(23), p(12), WHITE, DGREY)
    # Body.
    box(img, p(2), p(10), p(29), p(25), LGREY, BLACK)
    # Shadowed front panel and the output slot.
    rect(img, p(3), p(22), p(28), p(24), DGREY)
    rect(img, p(6), p(13), p(25), p(13), BLACK)
    # Three colour patches.
    for i, colour in enumerate((RED, GREEN, BLUE)):
        x0 = p(6 + 7 * i)
        box(img, x0, p(15), x0 + p(5), p(20), colour, BLACK)
    # Status lamp.
    rect(img, p(25), p(22), p(26), p(23), YELLOW)
    # Feet.
    rect(img, p(4), p(26), p(7), p(27), BLACK)
    rect(img, p(24), p(26), p(27), p(27), BLACK)
    return img


def small_printer():
    """The same picture drawn for 16 x 16, where scaling would blur it."""
    img = canvas(16)
    box(img, 4, 1, 11, 6, WHITE, DGREY)
    box(img, 1, 5, 14, 12, LGREY, BLACK)
    rect(img, 3, 7, 12, 7, BLACK)
    for x0, colour in ((3, RED), (7, GREEN), (11, BLUE)):
        rect(img, x0, 9, x0 + 1, 10, colour)
    rect(img, 2, 11, 13, 11, DGREY)
    rect(img, 12, 11, 12, 11, YELLOW)
    rect(img, 2, 13, 3, 13, BLACK)
    rect(img, 12, 13, 13, 13, BLACK)
    return img


def large_printer(size):
    """The same picture drawn for 48 x 48 and larger: thin outlines, room
    between the patches and lines of print on the sheet."""
    img = canvas(size)
    s = size / 32.0
    edge = max(1, int(round(size / 48.0)))

    def area(x0, y0, x1, y1, colour):
        # Corners in the units of the 32 x 32 picture, the far ones exclusive.
        rect(img, int(round(x0 * s)), int(round(y0 * s)), int(round(x1 * s)) - 1, int(round(y1 * s)) - 1, colour)

    def framed(x0, y0, x1, y1, fill, outline):
        area(x0, y0, x1, y1, outline)
        px0, py0 = int(round(x0 * s)) + edge, int(round(y0 * s)) + edge
        rect(img, px0, py0, int(round(x1 * s)) - 1 - edge, int(round(y1 * s)) - 1 - edge, fill)

    framed(8, 2, 24, 14, WHITE, DGREY)
    for y in (4, 6, 8):
        area(10, y, 22 if y < 8 else 17, y + 0.75, DGREY)
    framed(2, 10, 30, 26, LGREY, BLACK)
    area(2 + edge / s, 22, 30 - edge / s, 26 - edge / s, DGREY)
    area(6, 12.5, 26, 13.75, BLACK)
    for i, colour in enumerate((RED, GREEN, BLUE)):
        x0 = 6 + 7.25 * i
        framed(x0, 15, x0 + 5.5, 20.5, colour, BLACK)
    area(25, 23, 27, 24.5, YELLOW)
    area(4, 26, 8, 28, BLACK)
    area(24, 26, 28, 28, BLACK)
    return img


def ico_image(img):
    size = len(img)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b''.join(struct.pack('<BBBB', c & 0xFF, (c >> 8) & 0xFF, c >> 16, 0) for c in PALETTE)
    xor_rows, and_rows = [], []
    for row in reversed(img):   # bottom-up
        nibbles = [0 if v is None else v for v in row]
        data = bytes((nibbles[i] << 4) | nibbles[i + 1] for i in range(0, size, 2))
        xor_rows.append(data + b'\0' * (-len(data) % 4))
        bits = 0
        mask = bytearray()
        for i, v in enumerate(row):
            bits = (bits << 1) | (1 if v is None else 0)
            if i % 8 == 7:
                mask.append(bits)
                bits = 0
        and_rows.append(bytes(mask) + b'\0' * (-len(mask) % 4))
    return header + palette + b''.join(xor_rows) + b''.join(and_rows)


def write_ico(path, images):
    blobs = [ico_image(img) for img in images]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for img, blob in zip(images, blobs):
        size = len(img)
        out += struct.pack('<BBBBHHII', size, size, 16, 0, 1, 4, len(blob), offset)
        offset += len(blob)
    with open(path, 'wb') as f:
        f.write(out + b''.join(blobs))


def c_array(name, values):
    lines = []
    for i in range(0, len(values), 32):
        lines.append('    ' + ', '.join(str(v) for v in values[i:i + 32]) + ',')
    return 'const std::uint8_t %s[] = {\n%s\n};\n' % (name, '\n'.join(lines))


def write_cpp(path, images):
    parts = [
        '// Generated by res/make_icon.py from the same pixels as res/app_icon.ico.\n',
        '#include "app/app_icon.h"\n\n',
        'namespace {\n\n',
    ]
    for img in images:
        size = len(img)
        parts.append(c_array('kPixels%d' % size, [0 if v is None else v for row in img for v in row]))
        parts.append(c_array('kMask%d' % size, [1 if v is None else 0 for row in img for v in row]))
        parts.append('\n')
    parts.append('}  // namespace\n\n')
    parts.append('const std::uint32_t kAppIconPalette[16] = {\n' +
                 ''.join('    0x%06X,\n' % c for c in PALETTE) + '};\n\n')
    parts.append('const ui::IconImage kAppIconImages[kAppIconImageCount] = {\n')
    for img in images:
        size = len(img)
        parts.append('    {%d, kPixels%d, kMask%d},\n' % (size, size, size))
    parts.append('};\n')
    with open(path, 'w') as f:
        f.write(''.join(parts))


def write_png(path, img):
    """An 8-bit RGBA PNG; transparent pixels stay transparent."""
    def rgba(v):
        return b'\0\0\0\0' if v is None else bytes(((PALETTE[v] >> 16) & 0xFF, (PALETTE[v] >> 8) & 0xFF,
                                                     PALETTE[v] & 0xFF, 0xFF))

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))

    size = len(img)
    raw = b''.join(b'\0' + b''.join(rgba(v) for v in row) for row in img)
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0)) +
                chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


if __name__ == '__main__':
    images = [printer(32), small_printer()]
    # Windows loads the size of its icon metric: 48 and 64 pixels at 150
    # and 200 %, drawn for their size rather than scaled from 32.
    write_ico('res/app_icon.ico', images + [large_printer(48), large_printer(64)])
    write_cpp('app_icon_data.cpp', images)
    # The desktop's icons: the exe's two images, and two drawn for their size.
    for img in images + [large_printer(48), large_printer(256)]:
        write_png('../../packaging/linux/icons/rx8140kt-sensor-adjust-%d.png' % len(img), img)
