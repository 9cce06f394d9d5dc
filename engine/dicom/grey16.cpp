// Branch-free sample conversion: masking, inversion and sign extension fold into one
// exclusive-or and one offset, so the loop vectorises.
#include "dicom/grey16.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace vt {

static_assert(std::endian::native == std::endian::little, "samples are read in the host's byte order");

bool convert_grey16_le(const Px& px, const uint8_t* bytes, std::size_t count, int16_t* out) {
  constexpr int32_t kLargestIntercept = 1 << 30;
  if (!px.integer_path || px.mask > 0xFFFF || px.integer_intercept < -kLargestIntercept ||
      px.integer_intercept > kLargestIntercept)
    return false;
  // A sample s of b bits with sign bit t reads as (s ^ t) - t; MONOCHROME1 flips all b bits first.
  const uint32_t sign_flip = px.is_signed ? px.sign_bit : 0;
  const uint32_t flip = (px.inverted ? px.mask : 0) ^ sign_flip;
  const int32_t offset = px.integer_intercept - int32_t(sign_flip);
  const uint32_t mask = px.mask;
  for (std::size_t i = 0; i < count; ++i) {
    uint16_t stored;
    std::memcpy(&stored, bytes + 2 * i, sizeof stored);
    int32_t value = int32_t((stored & mask) ^ flip) + offset;
    out[i] = int16_t(std::clamp(value, -32768, 32767));
  }
  return true;
}

}  // namespace vt
