#!/usr/bin/env bash
# The headless demo runs its spawner to the end and reports through the event lists, and a script
# drives its UI through the same paths as touches.
set -u
bin="$1"; assets="$2"; data="$3"; script="$4"
out=$("$bin" --headless --scene 2 --seconds 4 --seed 7 --assets "$assets" --data-dir "$data" --input "$script" 2>&1)
code=$?
echo "$out"
[ $code -eq 0 ] || { echo "exit code $code"; exit 1; }
expect() { grep -q -- "$1" <<<"$out" || { echo "missing: $1"; exit 1; }; }
expect "Demo counter: 15"
expect "Demo label: Clicks: 2"
expect "Demo label: Toggle: off"
expect "Demo label: Slider: 0.8"
expect "Screenshot demo-ui.png skipped: no window in a headless run"
grep -q "^frames=240 seconds=4.000 errors=0 warnings=0$" <<<"$out" || { echo "unexpected summary"; exit 1; }
