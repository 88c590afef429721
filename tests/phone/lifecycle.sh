#!/usr/bin/env bash
# A phone sends the app to the background and may kill it there without another word. The game
# plays a level in a window; the script puts the system's lifecycle events on the window's event
# queue. First run: in the background play pauses and both the preference store and the save file
# are on disk, as a SIGKILL right after shows (that the store's content is written then, test_app
# checks). Second run: the return resumes play, low memory
# writes again, and "terminating" ends the run cleanly.
#
# usage: lifecycle.sh IRONPAW IRONPAW_SAVE ASSETS WORK_DIR
set -u
bin="$1"; savetool="$2"; assets="$3"; work="$4"
here=$(dirname "$0")
rm -rf "$work"; mkdir -p "$work/killed" "$work/back"
fail() { echo "FAIL: $*"; exit 1; }
[ -n "${DISPLAY:-}" ] || fail "no X display: run the tests under xvfb-run"

"$bin" --scene 1 --seconds 1000000 --frame-time 0.0333333 --seed 3 --assets "$assets" \
  --data-dir "$work/killed" --input "$here/lifecycle_background.txt" >"$work/killed.txt" 2>&1 &
pid=$!
for _ in $(seq 1 600); do
  grep -q "Play paused: the app went to the background" "$work/killed.txt" && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
# The listeners run one after the other in the same frame: give the last one that frame.
sleep 1
kill -KILL "$pid" 2>/dev/null
wait "$pid"
code=$?
grep -v "^ALSA" "$work/killed.txt" | tail -n 15
[ $code -eq 137 ] || fail "the game was not killed while in the background (exit code $code)"
grep -q "^\[info\] App lifecycle: will-enter-background$" "$work/killed.txt" ||
  fail "the event did not come through the window's event queue"
grep -q "Play paused: the app went to the background" "$work/killed.txt" || fail "play was not paused"
[ -f "$work/killed/ironpaw.sav" ] || fail "no save file was written in the background"
dump=$("$savetool" dump "$work/killed/ironpaw.sav") || fail "the save file does not parse"
grep -q '"KRTOOLS.Core.GameDataManager"' <<<"$dump" || fail "the save holds no game data"
python3 - "$work/killed/prefs.db" <<'PY' || fail "the preference store was not written in the background"
import sqlite3, sys
rows = sqlite3.connect(sys.argv[1]).execute('select key, type, value from prefs').fetchall()
print(f'preference store: {len(rows)} entries')
PY

"$bin" --scene 1 --seconds 30 --frame-time 0.0333333 --seed 3 --assets "$assets" \
  --data-dir "$work/back" --input "$here/lifecycle_return.txt" >"$work/back.txt" 2>&1
code=$?
grep -v "^ALSA" "$work/back.txt" | tail -n 15
[ $code -eq 0 ] || fail "the run with the return to the foreground failed (exit code $code)"
order=$(grep -oE "App lifecycle: [a-z-]+|Play (paused|resumed)" "$work/back.txt" | tr '\n' ';')
echo "order: $order"
[ "$order" = "App lifecycle: will-enter-background;Play paused;App lifecycle: did-enter-foreground;Play resumed;App lifecycle: low-memory;App lifecycle: terminating;" ] ||
  fail "the lifecycle events did not have their effects in order"
grep -qE "^frames=[0-9]+ seconds=(8|9)\." "$work/back.txt" || fail "\"terminating\" did not end the run at once"
[ -f "$work/back/ironpaw.sav" ] || fail "no save file"
echo "PASS"
