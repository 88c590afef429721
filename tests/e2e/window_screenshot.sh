#!/usr/bin/env bash
# The game opens a window (under the virtual X server the tests run in), draws the demo scene with
# its UI, takes the script's picture while the controls are used, and one after the last frame.
# Both pictures must show the scene (many colours) and white UI text where the labels are.
set -u
bin="$1"; assets="$2"; data="$3"; script="$4"
mkdir -p "$data"; rm -f "$data"/*.png
cd "$data" || exit 1
out=$("$bin" --scene 2 --seconds 3 --assets "$assets" --data-dir "$data" --input "$script" --screenshot "$data/last.png" 2>&1)
code=$?
echo "$out"
[ $code -eq 0 ] || { echo "exit code $code"; exit 1; }
for shot in demo-ui.png last.png; do
  [ -s "$shot" ] || { echo "no screenshot $shot"; exit 1; }
  python3 - "$shot" <<'PY' || exit 1
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n', 'not a PNG'
pos, idat = 8, b''
while pos < len(data):
    length, kind = struct.unpack('>I4s', data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + length]
    if kind == b'IHDR': w, h, depth, ctype = struct.unpack('>IIBB', body[:10])
    if kind == b'IDAT': idat += body
    pos += 12 + length
assert depth == 8 and ctype in (2, 6), 'unexpected PNG layout'
raw = zlib.decompress(idat)
ch = {2: 3, 6: 4}[ctype]
stride = w * ch + 1
def pixel(x, y):  # y from the top; rows are unfiltered only for filter 0, so decode filters
    return rows[y][x * ch:x * ch + 3]
rows, prev = [], bytearray(w * ch)
for y in range(h):
    f, line = raw[y * stride], bytearray(raw[y * stride + 1:(y + 1) * stride])
    for i in range(len(line)):
        a = line[i - ch] if i >= ch else 0
        b = prev[i]
        c = prev[i - ch] if i >= ch else 0
        if f == 1: line[i] = (line[i] + a) & 255
        elif f == 2: line[i] = (line[i] + b) & 255
        elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c; pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append(line); prev = line
colours = {bytes(pixel(x, y)) for y in range(0, h, 16) for x in range(0, w, 16)}
assert len(colours) > 20, f'{sys.argv[1]}: the picture is blank or flat'
def white_in(x0, y0, x1, y1):
    return sum(1 for y in range(y0, y1) for x in range(x0, x1) if min(pixel(x, y)) > 220)
title = white_in(24, 20, 420, 64)      # "Ironpaw engine demo"
readouts = white_in(910, 100, 1250, 270)  # the panel's readouts
print(f'{sys.argv[1]}: {w}x{h}, {len(colours)} colours, title text {title} px, readouts {readouts} px')
assert title > 200, 'no title text'
assert readouts > 200, 'no readout text'
PY
done
