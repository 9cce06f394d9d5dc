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

build() {  # build DIR [targets]: ninja's progress lines hidden, its messages and failure kept
  local dir=$1; shift
  local log; log=$(mktemp)
  if ! ninja -C "$dir" -j "$jobs" "$@" >"$log" 2>&1; then
    grep -v '^\[' "$log"; rm -f "$log"
    echo "The build in $dir failed." >&2
    exit 1
  fi
  grep -v -e '^\[' -e '^ninja: ' "$log" || true
  rm -f "$log"
}

configure build/wasm-st emcmake cmake -DVT_WASM=st
configure build/wasm-mt emcmake cmake -DVT_WASM=mt
build build/wasm-st
build build/wasm-mt

# The application serves the engine builds from its public folder.
mkdir -p app/public
for file in build/wasm-st/engine/engine.wasm build/wasm-mt/engine/engine-mt.{js,wasm,worker.js}; do
  cmp -s "$file" "app/public/$(basename "$file")" || cp "$file" app/public/
done
# The sample case the start screen offers: a synthetic jaw CBCT with its two intra-oral scans, made by
# the native tool again only when the generator's sources are newer than the last one, and copied into
# the application (scans and all) when the copy is older or lacks the scans.
make_sample() {
  local made=build/sample/truth.json listing=app/public/sample/files.json
  if [ ! -f "$made" ] || [ -n "$(find engine/phantom engine/tools/cmd_phantom.cpp -newer "$made" -print -quit)" ]; then
    configure build cmake -DCMAKE_BUILD_TYPE=Release
    build build veltrane-engine
    rm -rf build/sample
    build/bin/veltrane-engine phantom build/sample --seed 1 --voxel 0.4 --fov 120,80 --deflate >/dev/null
  fi
  if [ -f "$listing" ] && [ "$listing" -nt "$made" ] && grep -q scan-lower.stl "$listing"; then
    return
  fi
  rm -rf app/public/sample
  mkdir -p app/public/sample
  cp build/sample/dicom/*.dcm build/sample/scan-upper.stl build/sample/scan-lower.stl app/public/sample/
  (cd app/public/sample && ls -- *.dcm *.stl | awk 'BEGIN { printf "[" }
    { printf "%s\"%s\"", (NR > 1 ? "," : ""), $0 } END { print "]" }' >files.json)
}
make_sample

(cd app && npm run --silent build)

configure build cmake -DCMAKE_BUILD_TYPE=Release
build build
