#!/usr/bin/env bash
# The headless demo runs its spawner to the end and reports through the event lists.
set -u
bin="$1"; assets="$2"; data="$3"
out=$("$bin" --headless --seconds 4 --seed 7 --assets "$assets" --data-dir "$data" 2>&1)
code=$?
echo "$out"
[ $code -eq 0 ] || { echo "exit code $code"; exit 1; }
grep -q "Demo counter: 15" <<<"$out" || { echo "the counter did not report 15"; exit 1; }
grep -q "^frames=240 seconds=4.000 errors=0 warnings=0$" <<<"$out" || { echo "unexpected summary"; exit 1; }
