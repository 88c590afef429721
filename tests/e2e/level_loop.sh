#!/usr/bin/env bash
# The whole level loop on the real assets, headless, driven by tap scripts: a new player wins
# level 1 and returns to the menu; the stored progress is checked in the preference store; a
# second run with the same data folder opens level 2 (so the progress survived), fails it, plays
# it again, wins it and level 3, and goes back to the menu. Every interstitial
# between levels must appear: its close button is tapped, and a tap on a missing element is an
# error that fails the run. Finally every asset must pass the validator.
#
# usage: level_loop.sh IRONPAW IRONPAW_VALIDATE ASSETS WORK_DIR SCRIPT_DIR
set -u
bin="$1"; validate="$2"; assets="$3"; work="$4"; scripts="$5"

rm -rf "$work"; mkdir -p "$work/data" "$work/config"
# The preference store lives in the user's configuration folder unless the app puts it elsewhere.
export XDG_CONFIG_HOME="$work/config"

fail() { echo "FAIL: $*"; exit 1; }

run() {  # run SECONDS SCRIPT
  out=$("$bin" --headless --seconds "$1" --frame-time 0.002 --seed 11 --assets "$assets" --data-dir "$work/data" \
          --input "$2" 2>&1)
  code=$?
  echo "$out"
  [ $code -eq 0 ] || fail "exit code $code for $(basename "$2")"
  grep -q "^scenes: main_menu$" <<<"$out" || fail "$(basename "$2") did not end in the main menu"
  grep -q " errors=0 " <<<"$out" || fail "errors were logged in $(basename "$2")"
}

store() {  # the preference store file, wherever the app keeps it
  find "$work/data" "$work/config" -name '*.db' -type f 2>/dev/null | head -n 1
}
flag() {  # flag KEY -> the stored integer of a flag, or "missing"
  local v
  v=$(sqlite3 "$db" "SELECT value FROM prefs WHERE key = 'bOOl$1bOOl';")
  echo "${v:-missing}"
}
expect_flag() {
  local got; got=$(flag "$1")
  [ "$got" = "$2" ] || fail "flag $1 is $got, expected $2"
}

run 26 "$scripts/level_loop_first.txt"
db=$(store)
[ -n "$db" ] || fail "the game wrote no preference store under $work/data or $work/config"
expect_flag leVEl0COMPLEteD 1
expect_flag leVEl1UNLOCked 1
expect_flag leVEl1COMPLEteD 0
expect_flag leVEl2UNLOCked 0
# Every level of the campaign list has its high score stored.
levels=$(grep -c '^  - levels/' "$assets/levels/campaign.asset")
hs=$(sqlite3 "$db" "SELECT count(*) FROM prefs WHERE key GLOB 'InTEgeRleVEl[0-9]*HighsCOrEInTEgeR';")
[ "$hs" = "$levels" ] || fail "expected the high scores of all $levels levels, found $hs"

run 64 "$scripts/level_loop_second.txt"
for i in 0 1 2; do
  expect_flag "leVEl${i}UNLOCked" 1
  expect_flag "leVEl${i}COMPLEteD" 1
done

# The game data owner wrote its record into the save file in the data folder.
save=$(find "$work/data" -name '*.sav' -type f | head -n 1)
[ -n "$save" ] || fail "no save file was written"
dump=$("$(dirname "$bin")/ironpaw-save" dump "$save") || fail "the save file does not parse"
grep -q '"gameDATA"' <<<"$dump" || fail "the save file has no game data: $dump"
grep -q '"currentSceneBuildIndex"' <<<"$dump" || fail "the save file has no scene index"

"$validate" "$assets" || fail "the validator found problems"
echo "level loop passed"
