#!/usr/bin/env bash
# Builds and runs every benchmark; results go to stdout and to build/bench/*.json.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh >/dev/null
mkdir -p build/bench
for b in build/bin/bench_*; do
  [ -x "$b" ] || continue
  name=$(basename "$b")
  echo "== $name"
  "$b" --benchmark_out="build/bench/$name.json" --benchmark_out_format=json "$@"
done
