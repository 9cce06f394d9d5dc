// A dental arch curve found in the CT: a plane and the curve's points in it.
#pragma once

#include <array>
#include <vector>

namespace vt {

struct Arch {
  double confidence = 0;
  std::array<double, 3> plane_point{0, 0, 0};
  std::array<double, 3> plane_normal{0, 0, 1};
  std::vector<std::array<double, 3>> points;  // from the patient's right to left
  bool ai = false;                            // found in the AI label map
};

}  // namespace vt
