#!/usr/bin/env bash
# Builds the engine (native, engine.wasm, threaded), the planning application and the
# desktop host. Incremental: a second run rebuilds only what changed.
set -euo pipefail
cd "$(dirname "$0")/.."
export NODE_PATH=/usr/share/nodejs   # emcc's own scripts need Debian's node modules
jobs=$(nproc)

configure() {  # configure DIR [cmake arguments]: only when not configured yet
  local dir=$1; shift
  [ -f "$dir/build.ninja" ] || "$@" -G Ninja -B "$dir" -S . >/dev/null
}

configure build/wasm-st emcmake cmake -DVT_WASM=st
configure build/wasm-mt emcmake cmake -DVT_WASM=mt
ninja -C build/wasm-st -j "$jobs" | grep -v '^\[' || true
ninja -C build/wasm-mt -j "$jobs" | grep -v '^\[' || true

# The application serves the engine builds from its public folder.
mkdir -p app/public
for file in build/wasm-st/engine/engine.wasm build/wasm-mt/engine/engine-mt.{js,wasm,worker.js}; do
  cmp -s "$file" "app/public/$(basename "$file")" || cp "$file" app/public/
done
(cd app && npm run --silent build)

configure build cmake -DCMAKE_BUILD_TYPE=Release
ninja -C build -j "$jobs" | grep -v '^\[' || true
