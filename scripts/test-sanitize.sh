#!/usr/bin/env bash
# The second test command: builds everything with clang and the address and undefined-behaviour
# sanitizers (float-to-integer overflow included, which only clang's sanitizer checks) into
# build-sanitize/ and runs every test there (window tests under a virtual X server).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
# A folder configured for another compiler is started afresh.
if [ -f build-sanitize/CMakeCache.txt ] && ! grep -q "^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++" build-sanitize/CMakeCache.txt; then
  rm -rf build-sanitize
fi
CC=clang CXX=clang++ cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DIRONPAW_SANITIZE=ON -DIRONPAW_BENCH=OFF >/dev/null
cmake --build build-sanitize -j "$jobs"
# Mesa and the desktop bus leak on purpose at exit: leak reports would be noise there.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
xvfb-run -a -s "-screen 0 1280x720x24" \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs" --timeout 900
