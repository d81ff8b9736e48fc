#!/usr/bin/env bash
# Installs the Debian 12 packages Vandrel needs to build, run and test, if any is missing.
set -euo pipefail
PACKAGES=(build-essential cmake pkg-config git
  xvfb xauth x11-utils xdotool libx11-dev
  libsdl1.2-compat-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri libegl1
  libpng-dev libvorbis-dev libopenmpt-dev
  libgtest-dev libbenchmark-dev libmuparser-dev)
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
