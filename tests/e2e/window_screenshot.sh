#!/usr/bin/env bash
# The game opens a window (under the virtual X server the tests run in), draws the demo scene and
# writes a screenshot that is neither blank nor one flat colour.
set -u
bin="$1"; assets="$2"; data="$3"
shot="$data/demo.png"
mkdir -p "$data"; rm -f "$shot"
out=$("$bin" --frames 120 --assets "$assets" --data-dir "$data" --screenshot "$shot" 2>&1)
code=$?
echo "$out"
[ $code -eq 0 ] || { echo "exit code $code"; exit 1; }
[ -s "$shot" ] || { echo "no screenshot written"; exit 1; }
python3 - "$shot" <<'PY' || exit 1
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n', 'not a PNG'
pos, chunks = 8, {}
idat = b''
while pos < len(data):
    length, kind = struct.unpack('>I4s', data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + length]
    if kind == b'IHDR': w, h, depth, ctype = struct.unpack('>IIBB', body[:10])
    if kind == b'IDAT': idat += body
    pos += 12 + length
raw = zlib.decompress(idat)
channels = {2: 3, 6: 4}[ctype]
stride = w * channels + 1
colours = set()
for y in range(0, h, 16):
    row = raw[y * stride + 1:(y + 1) * stride]
    for x in range(0, w, 16):
        colours.add(bytes(row[x * channels:x * channels + 3]))
print(f'{w}x{h}, {len(colours)} distinct sampled colours')
assert len(colours) > 20, 'the picture is blank or flat'
PY
