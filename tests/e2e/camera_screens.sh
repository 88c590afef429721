#!/usr/bin/env bash
# Pictures of the animated finish screen and of the orbit camera, taken in the window under the
# virtual X server the tests run in, and checked by camera_screens.py.
#
# usage: camera_screens.sh IRONPAW ASSETS WORK_DIR SCRIPT_DIR
set -u
bin=$(realpath "$1"); assets=$(realpath "$2"); work=$(realpath -m "$3"); scripts=$(realpath "$4")
if [ -z "${DISPLAY:-}" ]; then
  echo "FAIL: no X display: run the tests under xvfb-run -a -s \"-screen 0 1280x720x24\", as scripts/test.sh does"
  exit 1
fi
# The camera yard's build index, from the build list.
yard=$(python3 - "$assets/build.yaml" <<'PY'
import sys
scenes = [l.strip()[2:].strip() for l in open(sys.argv[1]) if l.strip().startswith('- scenes/')]
print(scenes.index('scenes/camera_yard.scene') if 'scenes/camera_yard.scene' in scenes else -1)
PY
)
[ "$yard" -ge 0 ] || { echo "FAIL: scenes/camera_yard.scene is not in the build list"; exit 1; }
rm -rf "$work"; mkdir -p "$work/finish-data" "$work/yard-data" "$work/config" "$work/shots"
export XDG_CONFIG_HOME="$work/config"
cd "$work/shots" || exit 1

run() {  # name, extra arguments...
  local name=$1; shift
  local out code
  out=$("$bin" --frame-time 0.0333333 --seed 11 --assets "$assets" "$@" 2>&1)
  code=$?
  echo "$out"
  [ $code -eq 0 ] || { echo "FAIL: $name: exit code $code"; exit 1; }
  grep -q "^ironpaw window run$" <<<"$out" || { echo "FAIL: $name: no window was opened"; exit 1; }
  grep -q " errors=0 " <<<"$out" || { echo "FAIL: $name: errors were logged"; exit 1; }
}
run finish --seconds 24.2 --frame-time 0.02 --data-dir "$work/finish-data" --input "$scripts/camera_screens_finish.txt"
run yard --scene "$yard" --seconds 8.7 --data-dir "$work/yard-data" --input "$scripts/camera_screens_yard.txt"
python3 "$scripts/camera_screens.py" "$work/shots"
