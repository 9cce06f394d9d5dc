#!/usr/bin/env bash
# Sets up, builds and runs every test: the engine's native tests, the ABI tests of the
# WebAssembly builds, the application's unit tests and the browser tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
export VELTRANE_TESTDATA="${VELTRANE_TESTDATA:-$(cd .. && pwd)/shared/testdata}"

echo "== engine (native)"
(cd build && ctest -j "$(nproc)" --output-on-failure)

echo "== application and WebAssembly builds"
(cd app && npm run --silent test)

echo "== browser"
(cd app && npm run --silent test:e2e)
