#!/usr/bin/env bash
# Opens one scene of the build list in a window (under the virtual X server the tests run in), plays
# an input script that takes pictures, and checks each named picture: it exists, shows the scene
# (not blank or flat) and differs from the one before it. A scene missing from the build list fails.
#
# usage: scene_screens.sh IRONPAW ASSETS WORK_DIR SCENE SCRIPT SECONDS PICTURE...
set -u
bin="$1"; assets="$2"; data="$3"; scene="$4"; script="$5"; seconds="$6"; shift 6
support=$(realpath "$(dirname "$0")/../support")
index=$(python3 - "$assets/build.yaml" "$scene" <<'PY'
import sys
scenes = [l.strip()[2:].strip() for l in open(sys.argv[1]) if l.strip().startswith('- ')]
print(scenes.index(sys.argv[2]) if sys.argv[2] in scenes else -1)
PY
)
[ "$index" -ge 0 ] || { echo "FAIL: $scene is not in the build list"; exit 1; }
if [ -z "${DISPLAY:-}" ]; then
  echo "FAIL: no X display: run the tests under xvfb-run -a -s \"-screen 0 1280x720x24\", as scripts/test.sh does"
  exit 1
fi
# Each run starts as a new player: a fresh data folder (store, save file, navigation cache).
rm -rf "$data"; mkdir -p "$data"
cd "$data" || exit 1
out=$("$bin" --scene "$index" --seconds "$seconds" --frame-time 0.0333333 --assets "$assets" --data-dir "$data" \
        --input "$script" 2>&1)
code=$?
echo "$out"
[ $code -eq 0 ] || { echo "exit code $code"; exit 1; }
python3 - "$support" "$@" <<'PY' || exit 1
import os, sys
sys.path.insert(0, sys.argv[1])
from png_reader import read_png
previous = None
for shot in sys.argv[2:]:
    assert os.path.exists(shot) and os.path.getsize(shot) > 0, f'no screenshot {shot}'
    p = read_png(shot)
    samples = [bytes(p.pixel(x, y)) for y in range(0, p.height, 8) for x in range(0, p.width, 8)]
    assert len(set(samples)) > 20, f'{shot}: the picture is blank or flat'
    if previous:
        changed = sum(1 for a, b in zip(samples, previous[1]) if a != b)
        print(f'{shot}: {len(set(samples))} colours, {changed} of {len(samples)} samples differ from {previous[0]}')
        assert changed > 30, f'{shot} shows the same as {previous[0]}'
    previous = (shot, samples)
PY
