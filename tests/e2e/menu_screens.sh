#!/usr/bin/env bash
# Pictures of the menu screens, taken in the window under the virtual X server the tests run in,
# on a store that holds progress (level 1 won with 3 stars, level 2 with 2, level 3 open, 2350
# coins), checked for what each screen must show (menu_screens.py).
#
# usage: menu_screens.sh IRONPAW ASSETS WORK_DIR SCRIPT_DIR
set -u
bin=$(realpath "$1"); assets=$(realpath "$2"); work=$(realpath -m "$3"); scripts=$(realpath "$4")
if [ -z "${DISPLAY:-}" ]; then
  echo "FAIL: no X display: run the tests under xvfb-run -a -s \"-screen 0 1280x720x24\", as scripts/test.sh does"
  exit 1
fi
rm -rf "$work"; mkdir -p "$work/data" "$work/config" "$work/shots"
export XDG_CONFIG_HOME="$work/config"
fail() { echo "FAIL: $*"; exit 1; }

# A first short run makes the store; the progress is then written into it as the game keeps it.
"$bin" --headless --seconds 0.2 --assets "$assets" --data-dir "$work/data" >/dev/null 2>&1 ||
  fail "the first run failed"
db="$work/data/prefs.db"
[ -f "$db" ] || fail "no preference store at $db"
put() { sqlite3 "$db" "INSERT OR REPLACE INTO prefs(key, type, value) VALUES('$1', 'int', $2);" || fail "cannot write $1"; }
put bOOlleVEl0UNLOCkedbOOl 1; put bOOlleVEl0COMPLEteDbOOl 1; put InTEgeRleVEl0HighsCOrEInTEgeR 3
put bOOlleVEl1UNLOCkedbOOl 1; put bOOlleVEl1COMPLEteDbOOl 1; put InTEgeRleVEl1HighsCOrEInTEgeR 2
put bOOlleVEl2UNLOCkedbOOl 1; put bOOlleVEl2COMPLEteDbOOl 0; put InTEgeRleVEl2HighsCOrEInTEgeR 1
put InTEgeRToTAl_-_CoINsInTEgeR 2350
sqlite3 "$db" "DELETE FROM prefs WHERE key = 'bOOlintroSEEnbOOl';"

cd "$work/shots" || exit 1
out=$("$bin" --seconds 5.5 --frame-time 0.0333333 --seed 11 --assets "$assets" --data-dir "$work/data" \
        --input "$scripts/menu_screens.txt" 2>&1)
code=$?
echo "$out" | grep -v "^ALSA"
[ $code -eq 0 ] || fail "exit code $code"
grep -q "^ironpaw window run$" <<<"$out" || fail "no window was opened"
grep -q " errors=0 " <<<"$out" || fail "errors were logged"
python3 "$scripts/menu_screens.py" "$work/shots"
