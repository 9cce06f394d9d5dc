// The CT volume: calibrated 16-bit grey values on a regular grid in the patient frame.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vt {

using Vec3 = std::array<double, 3>;

struct Volume {
  Vec3 spacing{1, 1, 1};                     // mm between voxel centres along grid x, y, z
  Vec3 origin{0, 0, 0};                      // patient mm of the centre of voxel (0, 0, 0)
  std::array<Vec3, 3> axes{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};  // unit grid directions
  std::array<uint32_t, 3> dims{0, 0, 0};     // columns, rows, slices
  std::vector<int16_t> voxels;               // x fastest: (z * ny + y) * nx + x
  std::string modality, study_date, patient_name, series_uid;
  std::vector<std::string> warnings;
  int16_t hu_min = 32767, hu_max = -32768;

  std::size_t voxel_count() const { return std::size_t(dims[0]) * dims[1] * dims[2]; }
  std::size_t index(std::size_t x, std::size_t y, std::size_t z) const {
    return (z * dims[1] + y) * dims[0] + x;
  }
  std::size_t bytes() const { return voxels.size() * sizeof(int16_t); }
};

}  // namespace vt
