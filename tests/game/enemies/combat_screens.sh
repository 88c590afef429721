#!/usr/bin/env bash
# The game opens the combat yard in a window (under the virtual X server the tests run in) and takes
# the script's pictures: the yard with its enemies, machines and hazards, a homing missile in flight
# with its smoke trail, its blast, the yard after the player walks into the alert zone, and the
# group chasing while the turret fires. Each picture must show the scene and differ from the one
# before it.
set -u
bin="$1"; assets="$2"; data="$3"; script="$4"
support=$(realpath "$(dirname "$0")/../../support")
index=$(python3 - "$assets/build.yaml" <<'PY'
import sys
scenes = [l.strip()[2:].strip() for l in open(sys.argv[1]) if l.strip().startswith('- ')]
print(scenes.index('scenes/combat_yard.scene') if 'scenes/combat_yard.scene' in scenes else -1)
PY
)
[ "$index" -ge 0 ] || { echo "FAIL: scenes/combat_yard.scene is not in the build list"; exit 1; }
if [ -z "${DISPLAY:-}" ]; then
  echo "FAIL: no X display: run the tests under xvfb-run -a -s \"-screen 0 1280x720x24\", as scripts/test.sh does"
  exit 1
fi
mkdir -p "$data"; rm -f "$data"/*.png
cd "$data" || exit 1
out=$("$bin" --scene "$index" --seconds 9.6 --frame-time 0.0333333 --assets "$assets" --data-dir "$data" --input "$script" 2>&1)
code=$?
echo "$out"
[ $code -eq 0 ] || { echo "exit code $code"; exit 1; }
python3 - "$support" yard.png missile.png blast.png at_the_wall.png chasing.png turret_firing.png <<'PY' || exit 1
import os, sys
sys.path.insert(0, sys.argv[1])
from png_reader import read_png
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
PY
