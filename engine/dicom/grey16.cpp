// Branch-free sample conversion: masking, inversion and sign extension fold into one
// exclusive-or and one offset, so the loop vectorises. In the WebAssembly builds, where
// the compiler does not vectorise it on its own, eight samples at a time go through
// SIMD instructions; the saturating narrowing to 16 bits is the clamp.
#include "dicom/grey16.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace vt {

static_assert(std::endian::native == std::endian::little, "samples are read in the host's byte order");

namespace {

// value = ((stored & mask) ^ flip) + offset, clamped to 16 bits.
struct Grey16Rule {
  uint32_t mask, flip;
  int32_t offset;
};

void convert_one_by_one(const Grey16Rule& rule, const uint8_t* bytes, std::size_t count, int16_t* out) {
  for (std::size_t i = 0; i < count; ++i) {
    uint16_t stored;
    std::memcpy(&stored, bytes + 2 * i, sizeof stored);
    int32_t value = int32_t((stored & rule.mask) ^ rule.flip) + rule.offset;
    out[i] = int16_t(std::clamp(value, -32768, 32767));
  }
}

#if defined(__wasm_simd128__)
// Converts whole groups of eight samples; returns how many samples it converted.
std::size_t convert_by_eight(const Grey16Rule& rule, const uint8_t* bytes, std::size_t count, int16_t* out) {
  const v128_t mask = wasm_i16x8_splat(int16_t(rule.mask));
  const v128_t flip = wasm_i16x8_splat(int16_t(rule.flip));
  const v128_t offset = wasm_i32x4_splat(rule.offset);
  const std::size_t whole = count - count % 8;
  for (std::size_t i = 0; i < whole; i += 8) {
    v128_t stored = wasm_v128_xor(wasm_v128_and(wasm_v128_load(bytes + 2 * i), mask), flip);
    v128_t low = wasm_i32x4_add(wasm_u32x4_extend_low_u16x8(stored), offset);
    v128_t high = wasm_i32x4_add(wasm_u32x4_extend_high_u16x8(stored), offset);
    wasm_v128_store(out + i, wasm_i16x8_narrow_i32x4(low, high));
  }
  return whole;
}
#else
// Native compilers vectorise convert_one_by_one themselves.
std::size_t convert_by_eight(const Grey16Rule&, const uint8_t*, std::size_t, int16_t*) { return 0; }
#endif

}  // namespace

bool convert_grey16_le(const Px& px, const uint8_t* bytes, std::size_t count, int16_t* out) {
  constexpr int32_t kLargestIntercept = 1 << 30;
  if (!px.integer_path || px.mask > 0xFFFF || px.integer_intercept < -kLargestIntercept ||
      px.integer_intercept > kLargestIntercept)
    return false;
  // A sample s of b bits with sign bit t reads as (s ^ t) - t; MONOCHROME1 flips all b bits first.
  const uint32_t sign_flip = px.is_signed ? px.sign_bit : 0;
  const Grey16Rule rule{px.mask, (px.inverted ? px.mask : 0) ^ sign_flip, px.integer_intercept - int32_t(sign_flip)};
  std::size_t done = convert_by_eight(rule, bytes, count, out);
  convert_one_by_one(rule, bytes + 2 * done, count - done, out + done);
  return true;
}

}  // namespace vt
