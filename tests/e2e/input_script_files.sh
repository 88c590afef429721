#!/usr/bin/env bash
# What the game does with --input files that are no script, and with a script longer than the
# run: each case must end with a clear message naming the file (or the actions left), never a
# silent run or a crash.
#
# usage: input_script_files.sh IRONPAW ASSETS WORK_DIR
set -u
bin="$1"; assets="$2"; work="$3"
rm -rf "$work"; mkdir -p "$work/data" "$work/folder.txt"
export XDG_CONFIG_HOME="$work/config"
head -c $((4 * 1024 * 1024 + 1)) /dev/zero | tr '\0' '#' > "$work/huge.txt"
printf '0.1 axis Vertical 1\n0.2 axis Vertical 0\n30 axis Vertical 1\n31 tap Play\n' > "$work/long.txt"

failures=0
# case NAME INPUT EXPECTED_EXIT EXPECTED_TEXT
case_() {
  out=$("$bin" --headless --scene 2 --frames 30 --assets "$assets" --data-dir "$work/data" --input "$2" 2>&1)
  code=$?
  if [ "$code" != "$3" ] || ! grep -qF -- "$4" <<<"$out"; then
    echo "FAIL $1: exit $code (expected $3), output:"; echo "$out"; failures=$((failures + 1))
  else
    echo "ok $1"
  fi
}
case_ folder "$work/folder.txt" 1 "cannot read input script '$work/folder.txt': it is a folder"
case_ device /dev/zero 1 "cannot read input script '/dev/zero': it is not a regular file"
case_ missing "$work/none.txt" 1 "cannot read input script '$work/none.txt': no such file"
case_ oversized "$work/huge.txt" 1 "input script '$work/huge.txt' is 4194305 bytes, over the limit"
case_ unplayed "$work/long.txt" 0 "Input script: 2 action(s) timed after the end of the run did not run (the first at line 3, 30.000 s)"
[ $failures -eq 0 ] || exit 1
