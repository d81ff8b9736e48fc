#!/usr/bin/env bash
# Installs the Debian 12 packages Vandrel needs, if any is missing.
#   scripts/deps.sh run    what building the show and its programs (the exporter's FFmpeg too) and playing it needs
#   scripts/deps.sh test   that, plus what the tests, benchmarks, fuzzing and the exporter need
set -euo pipefail
# libmp3lame-dev: libsndfile's static link line (pkg-config --static vandrel) names -lmp3lame.
RUN_PACKAGES=(build-essential cmake pkg-config
  xvfb xauth patchelf
  libsdl1.2-compat-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri libegl1
  libpng-dev libvorbis-dev libopenmpt-dev libfftw3-dev libsndfile1-dev libmp3lame-dev libsoxr-dev
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev)
TEST_PACKAGES=(git x11-utils xdotool libx11-dev imagemagick debootstrap
  libgtest-dev libbenchmark-dev libmuparser-dev libgsl-dev
  clang-14 libclang-rt-14-dev)

case "${1:-test}" in
  run) PACKAGES=("${RUN_PACKAGES[@]}") ;;
  test) PACKAGES=("${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}") ;;
  *) echo "usage: $0 run|test" >&2; exit 1 ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing missing packages: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq -o DPkg::Lock::Timeout=300 "${missing[@]}"
fi
