#!/usr/bin/env bash
# The game opens the guidance yard in a window (under the virtual X server the tests run in) and
# takes the script's pictures: the path line and the arrow, the same a few steps on, and the
# destination marker at the screen edge once the guidance is sent off to the side. Each picture
# must show the scene and differ from the one before it; the first must show the line's and the
# arrow's colours, the last the marker's colour near a screen edge.
set -u
bin="$1"; assets="$2"; data="$3"; script="$4"
support=$(realpath "$(dirname "$0")/../../support")
index=$(python3 - "$assets/build.yaml" <<'PY'
import sys
scenes = [l.strip()[2:].strip() for l in open(sys.argv[1]) if l.strip().startswith('- scenes/')]
print(scenes.index('scenes/guidance_yard.scene') if 'scenes/guidance_yard.scene' in scenes else -1)
PY
)
[ "$index" -ge 0 ] || { echo "FAIL: scenes/guidance_yard.scene is not in the build list"; exit 1; }
if [ -z "${DISPLAY:-}" ]; then
  echo "FAIL: no X display: run the tests under xvfb-run -a -s \"-screen 0 1280x720x24\", as scripts/test.sh does"
  exit 1
fi
mkdir -p "$data"; rm -f "$data"/*.png
cd "$data" || exit 1
out=$("$bin" --scene "$index" --seconds 5 --frame-time 0.0333333 --assets "$assets" --data-dir "$data" --input "$script" 2>&1)
code=$?
echo "$out"
[ $code -eq 0 ] || { echo "exit code $code"; exit 1; }
python3 - "$support" path_and_arrow.png walked_on.png indicator_at_edge.png <<'PY' || exit 1
import os, sys
sys.path.insert(0, sys.argv[1])
from png_reader import read_png

def near(c, ref, tol=40):
    return all(abs(a - b) <= tol for a, b in zip(c[:3], ref))

previous = None
for shot in sys.argv[2:]:
    assert os.path.getsize(shot) > 0, f'no screenshot {shot}'
    p = read_png(shot)
    samples = [bytes(p.pixel(x, y)) for y in range(0, p.height, 8) for x in range(0, p.width, 8)]
    assert len(set(samples)) > 20, f'{shot}: the picture is blank or flat'
    if previous:
        changed = sum(1 for a, b in zip(samples, previous[1]) if a != b)
        print(f'{shot}: {len(set(samples))} colours, {changed} of {len(samples)} samples differ from {previous[0]}')
        assert changed > 30, f'{shot} shows the same as {previous[0]}'
    previous = (shot, samples)

# The line (yellow) and the arrow (orange) in the first picture.
p = read_png('path_and_arrow.png')
pixels = [p.pixel(x, y) for y in range(0, p.height, 2) for x in range(0, p.width, 2)]
line = sum(1 for c in pixels if near(c, (255, 209, 51)))
arrow = sum(1 for c in pixels if near(c, (255, 153, 26), 25))
print(f'path_and_arrow.png: {line} line-coloured and {arrow} arrow-coloured samples')
assert line > 40, 'the path line is not visible'
assert arrow > 20, 'the arrow is not visible'

# The marker (orange diamond) near an edge of the last picture: within 160 px of a border.
p = read_png('indicator_at_edge.png')
edge = [(x, y) for y in range(0, p.height, 2) for x in range(0, p.width, 2)
        if (x < 160 or x > p.width - 160 or y < 160 or y > p.height - 160) and near(p.pixel(x, y), (255, 153, 26), 25)]
print(f'indicator_at_edge.png: {len(edge)} marker-coloured samples near the edge')
assert len(edge) > 20, 'no marker at the screen edge'
PY
