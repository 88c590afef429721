#!/usr/bin/env bash
# Sets everything up, builds, and runs every test (window tests under a virtual X server).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
jobs=$(nproc 2>/dev/null || echo 2)
export ASAN_OPTIONS=detect_leaks=0
xvfb-run -a -s "-screen 0 1280x720x24" \
  ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600
