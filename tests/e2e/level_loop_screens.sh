#!/usr/bin/env bash
# Pictures of every screen of the level loop, taken in the window under the virtual X server the
# tests run in, checked for the texts each screen must show (level_loop_screens.py).
#
# usage: level_loop_screens.sh IRONPAW ASSETS WORK_DIR SCRIPT_DIR
set -u
bin=$(realpath "$1"); assets=$(realpath "$2"); work=$(realpath -m "$3"); scripts=$(realpath "$4")
if [ -z "${DISPLAY:-}" ]; then
  echo "FAIL: no X display: run the tests under xvfb-run -a -s \"-screen 0 1280x720x24\", as scripts/test.sh does"
  exit 1
fi
rm -rf "$work"; mkdir -p "$work/data" "$work/config" "$work/shots"
export XDG_CONFIG_HOME="$work/config"

cd "$work/shots" || exit 1
out=$("$bin" --seconds 38.1 --frame-time 0.02 --seed 11 --assets "$assets" --data-dir "$work/data" --input "$scripts/level_loop_screens.txt" 2>&1)
code=$?
echo "$out"
[ $code -eq 0 ] || { echo "FAIL: exit code $code"; exit 1; }
grep -q "^ironpaw window run$" <<<"$out" || { echo "FAIL: no window was opened"; exit 1; }
grep -q " errors=0 " <<<"$out" || { echo "FAIL: errors were logged"; exit 1; }
python3 "$scripts/level_loop_screens.py" "$work/shots"
