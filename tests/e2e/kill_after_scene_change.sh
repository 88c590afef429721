#!/usr/bin/env bash
# A phone may kill the game at any moment: the save file is written at every scene change, not
# only at quit. The game goes from the menu to the gameplay scene and is killed with SIGKILL while
# it plays on; the save file on disk must then parse and hold the gameplay scene's build index.
#
# usage: kill_after_scene_change.sh IRONPAW IRONPAW_SAVE ASSETS WORK_DIR SCRIPT
set -u
bin="$1"; savetool="$2"; assets="$3"; work="$4"; script="$5"
rm -rf "$work"; mkdir -p "$work/data"
fail() { echo "FAIL: $*"; exit 1; }

# Far more simulated time than the test waits: the run must still be going when it is killed.
"$bin" --headless --seconds 1000000 --frame-time 0.002 --seed 5 --assets "$assets" --data-dir "$work/data" \
  --input "$script" >"$work/out.txt" 2>&1 &
pid=$!
# The scene change writes twice: the kept owner as the menu goes, then the gameplay scene's copy
# of the root object as it goes; the second holds the gameplay scene's build index.
index1='"currentSceneBuildIndex": {"type": "int32", "value": 1}'
for _ in $(seq 1 300); do
  [ -f "$work/data/ironpaw.sav" ] && "$savetool" dump "$work/data/ironpaw.sav" 2>/dev/null | grep -qF "$index1" && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -KILL "$pid" 2>/dev/null
wait "$pid"
code=$?
cat "$work/out.txt" | grep -v "^ALSA" | tail -n 20
[ $code -eq 137 ] || fail "the game was not killed while running (exit code $code)"
[ -f "$work/data/ironpaw.sav" ] || fail "no save file was written at the scene change"
grep -q "^\[info\] Saving Save File$" "$work/out.txt" || fail "the save was not logged"
dump=$("$savetool" dump "$work/data/ironpaw.sav") || fail "the save file does not parse"
echo "$dump"
grep -qF "$index1" <<<"$dump" ||
  fail "the save does not hold the gameplay scene's build index"
grep -q '"KRTOOLS.Core.GameDataManager"' <<<"$dump" || fail "the save holds no game data"
echo "PASS"
