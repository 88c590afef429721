#!/usr/bin/env bash
# Builds the text-format fuzz targets with clang's libFuzzer (address and undefined-behaviour
# sanitizers) and runs one of them for SECONDS.
#
#   fuzz/text/run.sh assets|input SECONDS [more libFuzzer flags]
#
# The build goes to build-fuzz-text/ (or $TEXT_FUZZ_BUILD). Seeds: every scene, template and record
# under assets/ (with the leading byte that picks how the target reads it) for `assets`, and the
# end-to-end input scripts tests/e2e/*.txt for `input`. The corpus the fuzzer grows is kept in the
# build folder between runs. A crash leaves its input as crash-* in the current folder and makes the
# script fail.
set -euo pipefail

target=${1:?usage: fuzz/text/run.sh assets|input SECONDS [libFuzzer flags]}
seconds=${2:?usage: fuzz/text/run.sh assets|input SECONDS [libFuzzer flags]}
shift 2
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${TEXT_FUZZ_BUILD:-$root/build-fuzz-text}

CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
case "$target" in
    assets) binary=fuzz_asset_loader ;;
    input) binary=fuzz_input_script ;;
    *) echo "run.sh: the target is assets or input" >&2; exit 2 ;;
esac
cmake --build "$build" --target "$binary" >/dev/null

seeds=$build/seeds-$target
if [ ! -d "$seeds" ]; then
    mkdir -p "$seeds.partial"
    if [ "$target" = assets ]; then
        n=0
        while IFS= read -r -d '' file; do
            case "$file" in
                *.scene) kind='\x00' ;;
                *.template) kind='\x01' ;;
                *) kind='\x02' ;;
            esac
            { printf "$kind"; cat "$file"; } >"$seeds.partial/seed-$n"
            n=$((n + 1))
        done < <(find "$root/assets" -type f \( -name '*.scene' -o -name '*.template' -o -name '*.asset' \) -print0)
    else
        cp "$root"/tests/e2e/*.txt "$seeds.partial/"
    fi
    mv "$seeds.partial" "$seeds"
fi
corpus=$build/corpus-$target
mkdir -p "$corpus"

exec "$build/$binary" -max_total_time="$seconds" -print_final_stats=1 -max_len=65536 -timeout=10 \
    -rss_limit_mb=4096 "$@" "$corpus" "$seeds"
