#!/usr/bin/env bash
# Sets everything up, builds, and starts the game: a window when a display exists, otherwise the
# headless demo (the game says so). Extra arguments go to the game (see `ironpaw --help`).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh >/dev/null
exec build/bin/ironpaw --assets assets "$@"
