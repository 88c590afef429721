"""Reads the screenshots the window tests take: 8-bit RGB or RGBA PNG files, every row filter.

read_png(path) -> Picture with width, height and pixel(x, y) (y from the top, RGB).
"""
import struct
import zlib


class Picture:
    def __init__(self, width, height, channels, rows):
        self.width, self.height, self.channels, self.rows = width, height, channels, rows

    def pixel(self, x, y):
        """The (r, g, b) bytes of the pixel at column x, row y from the top."""
        i = x * self.channels
        return self.rows[y][i:i + 3]


def read_png(path):
    data = open(path, 'rb').read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise SystemExit(f'{path}: not a PNG')
    pos, idat, header = 8, b'', None
    while pos + 8 <= len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b'IHDR':
            header = struct.unpack('>IIBB', body[:10])
        elif kind == b'IDAT':
            idat += body
        pos += 12 + length
    if header is None:
        raise SystemExit(f'{path}: no PNG header')
    w, h, depth, ctype = header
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
    return Picture(w, h, ch, rows)
