#!/usr/bin/env bash
# Configures and builds everything into build/ (binaries in build/bin/).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
else
  # A work tree may have been configured for a subset of modules: build them all.
  cmake -S . -B build -U IRONPAW_MODULES >/dev/null
fi
cmake --build build -j "$jobs"
