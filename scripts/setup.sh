#!/usr/bin/env bash
# Installs every distribution package the build, the game and the tests need.
# Idempotent: does nothing (and prints nothing) when all of them are present.
set -euo pipefail

PACKAGES=(
  # toolchain
  g++ clang libclang-rt-14-dev cmake ninja-build pkg-config clang-format
  # engine libraries
  libsdl2-dev libepoxy-dev libbullet-dev librecast-dev libyaml-dev libsqlite3-dev sqlite3
  libglm-dev libstb-dev fonts-dejavu-core libtinygltf-dev nlohmann-json3-dev
  libvpx-dev ffmpeg
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth mono-mcs mono-runtime glslang-tools
  # authored content: synthesised sounds
  sox
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq >/dev/null
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
