// Grid coordinates to world positions, shared by the surface routines.
#pragma once

#include <array>

#include "volume/volume.h"

namespace vt::surface_grid {

class WorldFrame {
 public:
  explicit WorldFrame(const Volume& field) : origin_(field.origin) {
    for (int axis = 0; axis < 3; ++axis)
      for (int c = 0; c < 3; ++c) step_[axis][c] = field.axes[axis][c] * field.spacing[axis];
  }

  // World position of fractional grid coordinates (i, j, k), appended as three floats.
  template <class Out>
  void append(double i, double j, double k, Out& out) const {
    for (int c = 0; c < 3; ++c)
      out.push_back(float(origin_[c] + step_[0][c] * i + step_[1][c] * j + step_[2][c] * k));
  }

 private:
  Vec3 origin_;
  std::array<Vec3, 3> step_{};
};

// Where along an edge from value a to value b the level 0 lies.
inline double crossing(double a, double b) { return a / (a - b); }

// Adds the point at t along the cell edge from corner a to corner b (corners numbered
// dx + 2 dy + 4 dz, a the lower one) to `sum`, in grid units from the cell's lowest corner.
inline void add_edge_point(int a, int b, double t, double (&sum)[3]) {
  for (int axis = 0; axis < 3; ++axis) {
    const int bit = 1 << axis;
    sum[axis] += (a & bit) ? 1.0 : ((b & bit) ? t : 0.0);
  }
}

}  // namespace vt::surface_grid
