// crop: trimming the volume to a box of voxels, in place.
#include <algorithm>
#include <cstring>

#include "dicom/memory.h"
#include "volume/assemble.h"
#include "voi/voi.h"

namespace vt {

namespace {

// The array's spare room given back, when a fitting array can be had beside it.
void release_spare(std::vector<int16_t>& voxels) {
  if (voxels.capacity() == voxels.size() || !memory_for(voxels.size() * sizeof(int16_t))) return;
  voxels.shrink_to_fit();
}

}  // namespace

void crop(Volume& volume, const std::array<uint32_t, 3>& min, const std::array<uint32_t, 3>& max) {
  if (volume.voxel_count() == 0) return;
  std::array<uint32_t, 3> lo{}, hi{};
  for (int a = 0; a < 3; ++a) {
    hi[a] = std::min(max[a], volume.dims[a] - 1);
    lo[a] = std::min(min[a], hi[a]);
  }
  const std::size_t row = hi[0] - lo[0] + 1;
  int16_t* voxels = volume.voxels.data();
  std::size_t written = 0;
  // Every row moves towards the front (or stays): its new place never lies past its old one.
  for (uint32_t z = lo[2]; z <= hi[2]; ++z)
    for (uint32_t y = lo[1]; y <= hi[1]; ++y, written += row)
      std::memmove(voxels + written, voxels + volume.index(lo[0], y, z), row * sizeof(int16_t));
  volume.voxels.resize(written);
  release_spare(volume.voxels);
  for (int a = 0; a < 3; ++a) {
    for (int c = 0; c < 3; ++c) volume.origin[c] += volume.axes[a][c] * volume.spacing[a] * lo[a];
    volume.dims[a] = hi[a] - lo[a] + 1;
  }
  update_grey_range(volume);
}

}  // namespace vt
