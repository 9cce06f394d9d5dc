// The volume's grey values for the planning application: the byte volume the 3D view
// renders, and the 64-bin histogram of the usual CT range.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "base/error.h"
#include "volume/volume.h"

namespace vt {

struct ByteVolume {
  std::array<uint32_t, 3> dims{0, 0, 0};
  std::vector<uint8_t> bytes;  // x fastest
};

// Grey values mapped linearly from low…high onto 0…255 (a difference below 1, or NaN,
// counts as 1). With stride s > 1 each output voxel is the mean of an s × s × s block
// (smaller at the far edges). Fails with "Not enough memory." when the bytes cannot be had.
Outcome<ByteVolume> to_u8(const Volume& volume, double low, double high, int32_t stride);

inline constexpr int kHistogramBins = 64;

// Voxel counts in 64 bins over -1024…3071; values outside are not counted.
std::array<uint32_t, kHistogramBins> histogram(const Volume& volume);

}  // namespace vt
