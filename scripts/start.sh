#!/usr/bin/env bash
# Sets up, builds and starts Veltrane: the window where there is a display, else the
# serve mode, which prints the address to open in a browser.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
if [ -x build/bin/veltrane ]; then
  if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    sh desktop/install-desktop-entry.sh "$PWD/build/bin/veltrane"   # veltrane:// links reach this copy
    exec build/bin/veltrane "$@"
  fi
  exec build/bin/veltrane --serve "$@"
fi
echo "The desktop host was not built; serving the application with Vite instead."
cd app && exec npx vite preview --host 127.0.0.1
