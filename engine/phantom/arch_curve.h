// A dental arch curve in the horizontal bite plane, with a lookup from any point of the
// plane to its arc length along the curve and its signed distance from it.
#pragma once

#include <vector>

#include "phantom/geometry.h"

namespace vt::phantom {

class ArchCurve {
 public:
  ArchCurve() = default;
  // A quarter superellipse of exponent `power` on each side, from the front (0, front) to
  // (±half_width, front + depth) where it runs straight back, then straight on, turned
  // outward by `flare` degrees, to `reach` mm of arc on each side of the midline.
  ArchCurve(double half_width, double depth, double power, double flare, double front, double reach);

  // Arc length s is signed: negative on the patient's right (x < 0).
  Vec3 at(double s) const;
  Vec3 tangent(double s) const;  // unit, towards increasing s
  Vec3 outward(double s) const;  // unit, horizontal, away from the inside of the arch

  struct Place {
    double s;  // arc length of the nearest curve point
    double u;  // signed distance from the curve, positive outward
  };
  Place locate(double x, double y) const;

 private:
  void build_table();
  Place nearest(double x, double y) const;

  double step_ = 0.25, reach_ = 0;
  std::vector<Vec3> points_;  // at s = -reach + i * step
  double table_x0_ = -100, table_y0_ = -80, table_cell_ = 0.5;
  int table_nx_ = 0, table_ny_ = 0;
  std::vector<Place> table_;
};

}  // namespace vt::phantom
