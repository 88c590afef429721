#!/usr/bin/env python3
"""Checks the level-loop screenshots for the texts each screen must show.

A text is present when enough pixels of its authored colour lie in the rectangle where the layout
puts it (1280x720 pictures, y from the top). Pictures from the same Mesa build are identical, but
the counts leave room for other font rasterisers.
usage: level_loop_screens.py DIR
"""
import struct
import sys
import zlib


def read_png(path):
    data = open(path, 'rb').read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise SystemExit(f'{path}: not a PNG')
    pos, idat = 8, b''
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b'IHDR':
            w, h, depth, ctype = struct.unpack('>IIBB', body[:10])
        elif kind == b'IDAT':
            idat += body
        pos += 12 + length
    if depth != 8 or ctype not in (2, 6):
        raise SystemExit(f'{path}: unexpected PNG layout')
    ch = 3 if ctype == 2 else 4
    raw = zlib.decompress(idat)
    stride = w * ch + 1
    rows, prev = [], bytearray(w * ch)
    for y in range(h):
        f, line = raw[y * stride], bytearray(raw[y * stride + 1:(y + 1) * stride])
        for i in range(len(line)):
            a = line[i - ch] if i >= ch else 0
            b = prev[i]
            c = prev[i - ch] if i >= ch else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return w, h, ch, rows


def count(picture, box, colour, tolerance=24):
    w, h, ch, rows = picture
    x0, y0, x1, y1 = box
    n = 0
    for y in range(y0, y1):
        row = rows[y]
        for x in range(x0, x1):
            i = x * ch
            if all(abs(row[i + k] - colour[k]) <= tolerance for k in range(3)):
                n += 1
    return n


def rgb(r, g, b):
    return tuple(round(v * 255) for v in (r, g, b))


WHITE = (255, 255, 255)
# (picture, what, box, colour, at least): boxes follow the authored layout at 1280x720.
CHECKS = [
    ('menu', 'title IRONPAW', (190, 30, 1090, 130), rgb(1, 0.8, 0.3), 4000),
    ('menu', 'level 1 number', (270, 290, 490, 444), WHITE, 450),
    ('menu', 'LOCKED on level 2', (530, 290, 750, 444), rgb(0.9, 0.75, 0.3), 350),
    ('menu', 'LOCKED on level 3', (790, 290, 1010, 444), rgb(0.9, 0.75, 0.3), 350),
    ('menu', 'mode button labels', (310, 190, 970, 250), WHITE, 450),
    ('interstitial', 'close button', (1160, 20, 1260, 120), (230, 230, 230), 3500),
    ('gameplay', 'level title', (24, 20, 624, 68), WHITE, 330),
    ('gameplay', 'Win label', (816, 620, 1026, 692), WHITE, 170),
    ('gameplay', 'Fail label', (1046, 620, 1256, 692), WHITE, 150),
    ('finish', 'Level complete!', (260, 154, 1020, 224), rgb(1, 0.85, 0.3), 2000),
    ('finish', 'level name', (260, 240, 1020, 284), WHITE, 270),
    ('finish', 'button labels', (290, 482, 990, 554), WHITE, 900),
    ('loading', 'Loading...', (240, 260, 1040, 340), WHITE, 1200),
    ('loading', 'bar', (320, 386, 960, 414), rgb(0.95, 0.65, 0.2), 8000),
    ('failure', 'Level failed', (260, 154, 1020, 224), rgb(1, 0.45, 0.4), 1500),
    ('failure', 'button labels', (400, 482, 880, 554), WHITE, 480),
]
# Places where a screen must not show a colour (catches a screen left over from the one before).
ABSENT = [
    ('gameplay', 'finish title', (260, 154, 1020, 224), rgb(1, 0.85, 0.3)),
    ('loading', 'finish title', (260, 154, 1020, 224), rgb(1, 0.85, 0.3)),
    ('menu', 'loading bar', (320, 386, 960, 414), rgb(0.95, 0.65, 0.2)),
    ('interstitial', 'menu title', (190, 30, 1090, 130), rgb(1, 0.8, 0.3)),
]


def main():
    folder = sys.argv[1]
    pictures, failures = {}, []
    for name in sorted({c[0] for c in CHECKS}):
        pictures[name] = read_png(f'{folder}/level-loop-{name}.png')
    for name, what, box, colour, least in CHECKS:
        n = count(pictures[name], box, colour)
        print(f'{name}: {what}: {n} px (at least {least})')
        if n < least:
            failures.append(f'{name}: {what}')
    for name, what, box, colour in ABSENT:
        n = count(pictures[name], box, colour)
        print(f'{name}: no {what}: {n} px')
        if n > 50:
            failures.append(f'{name}: shows {what}')
    if failures:
        raise SystemExit('missing on screen: ' + ', '.join(failures))
    print('every screen shows its texts')


main()
