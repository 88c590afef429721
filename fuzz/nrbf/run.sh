#!/usr/bin/env bash
# Builds the save-file reader fuzz target with clang's libFuzzer and runs it for SECONDS.
#
#   fuzz/nrbf/run.sh SECONDS [more libFuzzer flags]
#
# The build goes to build-fuzz-nrbf/ (or $NRBF_FUZZ_BUILD). The seeds are real saves written by the
# platform's own serializer (the compatibility program of tests/platform/nrbf, when mcs and mono are
# installed); the corpus the fuzzer grows is kept in the build folder between runs. A crash leaves its
# input as crash-* in the current folder and makes the script fail.
set -euo pipefail

seconds=${1:?usage: fuzz/nrbf/run.sh SECONDS [libFuzzer flags]}
shift
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${NRBF_FUZZ_BUILD:-$root/build-fuzz-nrbf}

CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" >/dev/null

seeds=$build/seeds
if [ ! -d "$seeds" ]; then
    mkdir -p "$build/compat"
    if command -v mcs >/dev/null && command -v mono >/dev/null; then
        mcs -nologo -warnaserror+ -out:"$build/compat/Ironpaw.Game.exe" "$root/tests/platform/nrbf/NrbfCompat.cs"
        mono "$build/compat/Ironpaw.Game.exe" fixtures "$build/compat/fixtures"
        mkdir -p "$seeds.partial"
        cp "$build/compat/fixtures/"*.bin "$seeds.partial/"
        mv "$seeds.partial" "$seeds"
    else
        echo "run.sh: mcs or mono missing, starting without seed files" >&2
        mkdir -p "$seeds"
    fi
fi
mkdir -p "$build/corpus"

exec "$build/fuzz_nrbf_reader" -max_total_time="$seconds" -print_final_stats=1 -max_len=16384 \
    -dict="$here/nrbf.dict" "$@" "$build/corpus" "$seeds"
