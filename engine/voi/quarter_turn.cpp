// quarter_turned: the content turned by 90° about a patient axis onto a new array, without
// resampling.
#include <utility>

#include "dicom/memory.h"
#include "voi/frame.h"
#include "voi/voi.h"

namespace vt {

Outcome<Volume> quarter_turned(const Volume& volume, unsigned axis, bool plus) {
  if (axis > 2) return kUnknownAxis;
  if (!memory_for(volume.bytes())) return kTurnTooLarge;
  const unsigned k = grid_axis_along(volume, axis), a = (k + 1) % 3, b = (k + 2) % 3;
  const bool forward = plus == (volume.axes[k][axis] >= 0);
  const std::array<uint32_t, 3>& n = volume.dims;
  const std::array<std::size_t, 3> stride{1, n[0], std::size_t(n[0]) * n[1]};

  Volume result = same_frame(volume);
  std::swap(result.dims[a], result.dims[b]);
  std::swap(result.spacing[a], result.spacing[b]);
  result.origin = origin_around(result, box_centre(volume));
  result.voxels.resize(volume.voxels.size());

  // New voxel (i along a, j along b) takes the old one at (n_a - 1 - j, i) going forward,
  // at (j, n_b - 1 - i) going back; the index along k stays.
  std::array<uint32_t, 3> c{};
  std::size_t out = 0;
  for (c[2] = 0; c[2] < result.dims[2]; ++c[2])
    for (c[1] = 0; c[1] < result.dims[1]; ++c[1])
      for (c[0] = 0; c[0] < result.dims[0]; ++c[0]) {
        const std::size_t along_a = forward ? n[a] - 1 - c[b] : c[b];
        const std::size_t along_b = forward ? c[a] : n[b] - 1 - c[a];
        const std::size_t source = c[k] * stride[k] + along_a * stride[a] + along_b * stride[b];
        result.voxels[out++] = volume.voxels[source];
      }
  result.hu_min = volume.hu_min;
  result.hu_max = volume.hu_max;
  return result;
}

}  // namespace vt
