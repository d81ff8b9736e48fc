#!/usr/bin/env bash
# Configures (once) and builds the fuzz targets with clang-14: scripts/fuzz-build.sh [build dir]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build-fuzz}
for tool in clang-14 clang++-14; do
  command -v "$tool" > /dev/null || { echo "$tool is missing (Debian packages clang-14, libclang-rt-14-dev)" >&2; exit 1; }
done
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  CC=clang-14 CXX=clang++-14 cmake -S fuzz -B "$BUILD" > /dev/null
fi
cmake --build "$BUILD" -j"$(nproc)" > "$BUILD/build.log" 2>&1 || { cat "$BUILD/build.log"; exit 1; }
