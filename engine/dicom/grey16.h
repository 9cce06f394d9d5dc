// The common case of uncompressed CT pixels, converted in one tight loop: one grey
// 16-bit little-endian sample per pixel with an integer rescale (slope 1).
#pragma once

#include <cstddef>
#include <cstdint>

#include "dicom/pixels.h"

namespace vt {

// Converts `count` samples starting at `bytes` into `out` exactly as Px::value does.
// Returns false, writing nothing, when `px` needs the general conversion (a slope other
// than 1, a stored width over 16 bits, or an intercept beyond ±2^30).
bool convert_grey16_le(const Px& px, const uint8_t* bytes, std::size_t count, int16_t* out);

}  // namespace vt
