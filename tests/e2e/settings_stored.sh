#!/usr/bin/env bash
# The settings screen of the main menu on the real assets, headless: a first run changes every
# setting and saves; the five keys are checked in the preference store with sqlite3; a second run
# with the same data folder shows the stored values (a tap on a label that is not shown fails the
# run), drops an unsaved edit and saves another. The runs also print their frame statistics.
#
# usage: settings_stored.sh IRONPAW ASSETS WORK_DIR SCRIPT_DIR
set -u
bin="$1"; assets="$2"; work="$3"; scripts="$4"
rm -rf "$work"; mkdir -p "$work"

fail() { echo "FAIL: $*"; exit 1; }
run() {  # run SCRIPT
  out=$("$bin" --headless --seconds 2 --frame-time 0.01 --seed 3 --assets "$assets" --data-dir "$work" \
          --input "$1" --stats 2>&1)
  code=$?
  echo "$out"
  [ $code -eq 0 ] || fail "exit code $code for $(basename "$1")"
  grep -q " errors=0 " <<<"$out" || fail "errors were logged in $(basename "$1")"
  grep -Eq "^stats: frames=[0-9]+ cpu_ms median=[0-9.]+ p99=[0-9.]+ max=[0-9.]+ draw_calls mean=[0-9.]+ max=[0-9]+ triangles mean=[0-9.]+ max=[0-9]+ peak_memory_mib=[0-9.]+$" <<<"$out" ||
    fail "no frame statistics in the summary"
}
stored() {  # stored KEY -> the stored integer, or "missing"
  local v
  v=$(sqlite3 "$work/prefs.db" "SELECT value FROM prefs WHERE key = '$1';")
  echo "${v:-missing}"
}
expect() {  # expect KEY VALUE
  local got; got=$(stored "$1")
  [ "$got" = "$2" ] || fail "$1 is $got, expected $2"
}

run "$scripts/settings_first.txt"
expect bOOluseSHadOWSbOOl 0
expect InTEgeRgraphicsLEveLInTEgeR 1
expect InTEgeRcontrolsTypeInTEgeR 1
expect bOOluseSOunDbOOl 0
expect bOOlusEMUsIcbOOl 1

run "$scripts/settings_second.txt"
expect bOOluseSHadOWSbOOl 0
expect InTEgeRgraphicsLEveLInTEgeR 1
expect InTEgeRcontrolsTypeInTEgeR 1
expect bOOluseSOunDbOOl 1
expect bOOlusEMUsIcbOOl 1
echo "PASS"
