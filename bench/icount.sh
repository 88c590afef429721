#!/usr/bin/env bash
# Instructions per call of two functions of one benchmark run (our layer's and the bare library's),
# and their ratio, counted by callgrind. Instruction counts barely move when the machine is busy,
# so this ratio is the steady companion of the wall-time one (see bench/README.md).
#
# Usage: bench/icount.sh BINARY FILTER OURS BARE [benchmark flags...]
#   OURS and BARE are (parts of) function names as callgrind prints them, e.g.
#   bench/icount.sh build/bin/bench_physics RagdollStep LayerRagdolls::Step BareRagdolls::Step
set -euo pipefail
if [ $# -lt 4 ]; then
  sed -n '2,8p' "$0" >&2
  exit 2
fi
bin=$1 filter=$2 ours=$3 bare=$4
shift 4
out=$(mktemp "${TMPDIR:-/tmp}/icount.XXXXXX")
trap 'rm -f "$out" "$out.txt"' EXIT
valgrind --tool=callgrind --callgrind-out-file="$out" "$bin" --benchmark_filter="$filter" "$@" >/dev/null 2>&1
callgrind_annotate --inclusive=yes --tree=calling "$out" >"$out.txt" 2>/dev/null

# Sums the calls into a function over all its callers: "cost (p%)  >   file:name() (Nx) [object]".
per_call() {
  awk -v want="$1" '
    $0 ~ /^ *[0-9,]+ .*>   / && index($0, want "(") {
      cost = $1; gsub(",", "", cost)
      if (match($0, /\(([0-9,]+)x\)/)) { n = substr($0, RSTART + 1, RLENGTH - 3); gsub(",", "", n) } else n = 1
      total += cost; calls += n
    }
    END { if (calls == 0) exit 1; printf "%.0f %d\n", total / calls, calls }' "$out.txt"
}
read -r oursIr oursCalls < <(per_call "$ours") || { echo "no calls of '$ours'" >&2; exit 1; }
read -r bareIr bareCalls < <(per_call "$bare") || { echo "no calls of '$bare'" >&2; exit 1; }
printf '%-40s %14s instructions per call (%s calls)\n' "$ours" "$oursIr" "$oursCalls"
printf '%-40s %14s instructions per call (%s calls)\n' "$bare" "$bareIr" "$bareCalls"
awk -v a="$oursIr" -v b="$bareIr" 'BEGIN { printf "instruction ratio %.3f\n", a / b }'
