// bin_slices: the slice-direction part of the bin factor (the in-plane part happens while
// decoding).
#include <algorithm>

#include "volume/assemble.h"

namespace vt {

namespace {

// The mean of n values, rounded half up: floor((2 sum + n) / (2 n)).
int16_t rounded_mean(int64_t sum, int64_t n) {
  int64_t numerator = 2 * sum + n, denominator = 2 * n;
  int64_t quotient = numerator / denominator;
  if (numerator % denominator != 0 && numerator < 0) --quotient;
  return int16_t(quotient);
}

}  // namespace

void bin_slices(Volume& volume, uint32_t factor) {
  uint32_t nz = volume.dims[2];
  uint32_t f = std::min(factor, nz);
  if (f <= 1) return;
  uint32_t kept = nz / f;
  std::size_t slice_voxels = std::size_t(volume.dims[0]) * volume.dims[1];
  int16_t* voxels = volume.voxels.data();
  // Slice k is written after its group (slices k f and on) has been read, and k f >= k.
  for (uint32_t k = 0; k < kept; ++k) {
    const int16_t* group = voxels + std::size_t(k) * f * slice_voxels;
    int16_t* out = voxels + std::size_t(k) * slice_voxels;
    for (std::size_t i = 0; i < slice_voxels; ++i) {
      int64_t sum = 0;
      for (uint32_t j = 0; j < f; ++j) sum += group[j * slice_voxels + i];
      out[i] = rounded_mean(sum, f);
    }
  }
  volume.voxels.resize(std::size_t(kept) * slice_voxels);
  volume.voxels.shrink_to_fit();
  double old_spacing = volume.spacing[2];
  for (int a = 0; a < 3; ++a) volume.origin[a] += volume.axes[2][a] * (old_spacing * (f - 1) / 2);
  volume.spacing[2] = old_spacing * f;
  volume.dims[2] = kept;
  update_grey_range(volume);
}

}  // namespace vt
