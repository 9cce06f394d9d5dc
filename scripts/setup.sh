#!/usr/bin/env bash
# Installs what building, running and testing Veltrane needs on Debian 12, once:
# packages already present are left alone, so a second run takes a moment.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/debian-packages.sh

packages=(
  build-essential cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
  emscripten
  clang libclang-rt-14-dev
  zlib1g-dev libcharls-dev libopenjp2-7-dev dcmtk python3-pydicom python3-numpy
  libeigen3-dev libnanoflann-dev libmeshoptimizer-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev dbus-daemon
  chromium xvfb xauth imagemagick
)

install_missing "${packages[@]}"
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  install_missing nodejs npm
fi

if [ ! -d app/node_modules ] || [ app/package-lock.json -nt app/node_modules/.package-lock.json ]; then
  (cd app && npm ci --no-audit --no-fund --loglevel=error)
fi
