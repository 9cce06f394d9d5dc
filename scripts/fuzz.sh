#!/usr/bin/env bash
# scripts/fuzz.sh TARGET SECONDS [SEED_DIR...]: builds engine/*/fuzz/TARGET.cpp with clang's
# libFuzzer and AddressSanitizer over the engine's sources and runs it for SECONDS.
set -euo pipefail
cd "$(dirname "$0")/.."
target=$1 seconds=$2; shift 2
source=$(ls engine/*/fuzz/"$target".cpp)
out=build/fuzz; mkdir -p "$out/corpus-$target"
mapfile -t engine_sources < <(ls engine/*/*.cpp | grep -v -e '^engine/tools/' -e '^engine/phantom/')
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-exceptions -Iengine -isystem /usr/include/eigen3 \
  "${engine_sources[@]}" "$source" -o "$out/$target" -lpthread
"$out/$target" -max_total_time="$seconds" -rss_limit_mb=4096 "$out/corpus-$target" "$@"
