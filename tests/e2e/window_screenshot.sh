#!/usr/bin/env bash
# The game opens a window (under the virtual X server the tests run in), draws the demo scene with
# its UI, takes the script's picture while the controls are used, and one after the last frame.
# Both pictures must show the scene (many colours) and white UI text where the labels are.
# Options after the fourth argument go to the game (--gles: the same run through OpenGL ES 3.0).
set -u
bin="$1"; assets="$2"; data="$3"; script="$4"; shift 4
support=$(realpath "$(dirname "$0")/../support")
if [ -z "${DISPLAY:-}" ]; then
  echo "FAIL: no X display: run the tests under xvfb-run -a -s \"-screen 0 1280x720x24\", as scripts/test.sh does"
  exit 1
fi
mkdir -p "$data"; rm -f "$data"/*.png
cd "$data" || exit 1
out=$("$bin" --scene 2 --seconds 3 --frame-time 0.0333333 --assets "$assets" --data-dir "$data" --input "$script" --screenshot "$data/last.png" "$@" 2>&1)
code=$?
echo "$out"
[ $code -eq 0 ] || { echo "exit code $code"; exit 1; }
for shot in demo-ui.png last.png; do
  [ -s "$shot" ] || { echo "no screenshot $shot"; exit 1; }
  python3 - "$shot" "$support" <<'PY' || exit 1
import sys
sys.path.insert(0, sys.argv[2])
from png_reader import read_png
picture = read_png(sys.argv[1])
w, h, pixel = picture.width, picture.height, picture.pixel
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
