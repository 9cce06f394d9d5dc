// flip_z: mirroring the slices along the grid axis closest to patient z, in place.
#include <algorithm>

#include "voi/voi.h"

namespace vt {

void flip_z(Volume& volume) {
  const unsigned k = grid_axis_along(volume, 2);
  const std::size_t n = volume.dims[k];
  // Voxels one step apart along k lie `stride` apart in memory; a run of `inner` voxels
  // (the axes before k) moves as a block, repeated for every index of the axes after k.
  std::size_t stride = 1;
  for (unsigned a = 0; a < k; ++a) stride *= volume.dims[a];
  const std::size_t outer = volume.voxel_count() / std::max<std::size_t>(stride * n, 1);
  int16_t* voxels = volume.voxels.data();
  for (std::size_t o = 0; o < outer; ++o) {
    int16_t* block = voxels + o * stride * n;
    for (std::size_t j = 0; j < n / 2; ++j)
      std::swap_ranges(block + j * stride, block + (j + 1) * stride, block + (n - 1 - j) * stride);
  }
}

}  // namespace vt
