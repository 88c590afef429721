#!/usr/bin/env bash
# The game opens the guidance yard in a window (under the virtual X server the tests run in) and
# takes the script's pictures: the path line and the arrow, the same a few steps on, and the
# destination marker at the screen edge once the guidance is sent off to the side. The common runner
# checks that each picture shows the scene and differs from the one before it; here the first must
# also show the line's and the arrow's colours, the last the marker's colour near a screen edge.
set -u
bin="$1"; assets="$2"; data="$3"; script="$4"
support=$(realpath "$(dirname "$0")/../../support")
bash "$(dirname "$0")/../../e2e/scene_screens.sh" "$bin" "$assets" "$data" scenes/guidance_yard.scene "$script" 5 \
  path_and_arrow.png walked_on.png indicator_at_edge.png || exit 1
cd "$data" || exit 1
python3 - "$support" <<'PY' || exit 1
import sys
sys.path.insert(0, sys.argv[1])
from png_reader import read_png

def near(c, ref, tol=40):
    return all(abs(a - b) <= tol for a, b in zip(c[:3], ref))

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
