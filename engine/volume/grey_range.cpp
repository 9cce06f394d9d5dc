// update_grey_range: the smallest and largest voxel value, one pass over the volume. In the
// WebAssembly builds, where the compiler does not vectorise the pass, it runs on eight
// voxels at a time with SIMD instructions.
#include <algorithm>

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#include "volume/assemble.h"

namespace vt {

namespace {

struct GreyRange {
  int16_t low = 32767, high = -32768;

  void take(const int16_t* voxels, std::size_t count) {
    // Locals, not the members, so that the loop cannot alias them and vectorises natively.
    int16_t smallest = low, largest = high;
    for (std::size_t i = 0; i < count; ++i) {
      smallest = std::min(smallest, voxels[i]);
      largest = std::max(largest, voxels[i]);
    }
    low = smallest;
    high = largest;
  }
};

#if defined(__wasm_simd128__)
// Takes whole groups of eight voxels; returns how many voxels it took.
std::size_t take_by_eight(GreyRange& range, const int16_t* voxels, std::size_t count) {
  const std::size_t whole = count - count % 8;
  if (whole == 0) return 0;
  v128_t low = wasm_i16x8_splat(range.low), high = wasm_i16x8_splat(range.high);
  for (std::size_t i = 0; i < whole; i += 8) {
    v128_t group = wasm_v128_load(voxels + i);
    low = wasm_i16x8_min(low, group);
    high = wasm_i16x8_max(high, group);
  }
  int16_t lanes[8];
  wasm_v128_store(lanes, low);
  range.take(lanes, 8);
  wasm_v128_store(lanes, high);
  range.take(lanes, 8);
  return whole;
}
#else
// Native compilers vectorise GreyRange::take themselves.
std::size_t take_by_eight(GreyRange&, const int16_t*, std::size_t) { return 0; }
#endif

}  // namespace

void update_grey_range(Volume& volume) {
  GreyRange range;
  const std::size_t count = volume.voxels.size();
  std::size_t done = take_by_eight(range, volume.voxels.data(), count);
  range.take(volume.voxels.data() + done, count - done);
  volume.hu_min = range.low;
  volume.hu_max = range.high;
}

}  // namespace vt
