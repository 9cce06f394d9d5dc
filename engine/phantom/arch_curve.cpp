/*
 * Builds a left-right symmetric arch curve sampled every step_ mm of arc, and answers queries
 * about where a plane point lies relative to it. The constructor traces a dense polyline for the x
 * >= 0 half and resamples it at equal arc steps. It then mirrors that half onto x < 0 and last
 * fills the lookup table, so build_table must run only after points_ and reach_ are final. at
 * interpolates points_ by arc length, and tangent and outward are built from at. nearest searches
 * points_ directly, and locate blends the table entries that nearest filled.
 */
#include "phantom/arch_curve.h"

#include <algorithm>
#include <cmath>

#include "base/pool.h"

namespace vt::phantom {

namespace {
// Half of the curve (x >= 0) as a dense polyline from the midline outward.
std::vector<Vec3> half_curve(double half_width, double depth, double power, double flare,
                             double front, double reach) {
  std::vector<Vec3> dense;
  // 4000 samples over the quarter turn keep each chord short, so the arc-length resampling follows
  // the true curve closely.
  const int steps = 4000;
  for (int i = 0; i <= steps; ++i) {
    double t = 0.5 * M_PI * i / steps;
    // At t = 0 this gives (0, front), and at t = pi/2 it gives (half_width, front + depth); with
    // power 2 it reduces to x = half_width sin t, y = front + depth (1 - cos t), an ellipse
    // quadrant.
    double x = half_width * std::pow(std::sin(t), 2 / power);
    double y = front + depth * (1 - std::pow(std::cos(t), 2 / power));
    dense.push_back({x, y, 0});
  }
  Vec3 end = dense.back();
  Vec3 direction = normalized(end - dense[dense.size() - 2]);
  double turn = flare * M_PI / 180.0;
  // Rotates the last chord's direction clockwise by flare; for the direction (0, 1) this gives
  // (sin turn, cos turn), so a positive flare tilts the straight part towards +x.
  Vec3 turned{direction[0] * std::cos(turn) + direction[1] * std::sin(turn),
              -direction[0] * std::sin(turn) + direction[1] * std::cos(turn), 0};
  // The caller asks for 40 mm more than reach, so the polyline still outlasts reach after the
  // curved part has used up some of the arc.
  for (double t = 0.25; t <= reach; t += 0.25) dense.push_back(end + turned * t);
  return dense;
}

// Points of a polyline at equal arc-length steps from its start.
std::vector<Vec3> resample(const std::vector<Vec3>& line, double step, double reach) {
  std::vector<Vec3> out{line[0]};
  double travelled = 0, next = step;
  // The 1e-9 tolerance keeps a point that falls exactly at reach despite rounding; with step 0.25
  // and reach 110 that is 441 points.
  for (std::size_t i = 1; i < line.size() && next <= reach + 1e-9; ++i) {
    double segment = length(line[i] - line[i - 1]);
    // A zero-length segment between repeated points is skipped, because it would divide by zero.
    while (segment > 0 && next <= travelled + segment && next <= reach + 1e-9) {
      out.push_back(line[i - 1] + (line[i] - line[i - 1]) * ((next - travelled) / segment));
      next += step;
    }
    travelled += segment;
  }
  return out;
}
}  // namespace

ArchCurve::ArchCurve(double half_width, double depth, double power, double flare, double front,
                     double reach)
    : reach_(reach) {
  auto half = resample(half_curve(half_width, depth, power, flare, front, reach + 40), step_, reach);
  points_.clear();
  // Mirrors in reverse order and leaves out index 0, so the midline point appears once; 441 half
  // points give 881 points from right to left.
  for (std::size_t i = half.size() - 1; i > 0; --i) points_.push_back({-half[i][0], half[i][1], 0});
  points_.insert(points_.end(), half.begin(), half.end());
  // Recomputed from the count actually sampled, so points_[i] lies at s = -reach_ + i * step_.
  reach_ = step_ * double(half.size() - 1);
  build_table();
}

Vec3 ArchCurve::at(double s) const {
  // f is a fractional index that is clamped to the ends; with reach_ 110 and step 0.25, s = 0
  // gives f = 440, the midline.
  double f = std::clamp((s + reach_) / step_, 0.0, double(points_.size() - 1));
  // At the last index i stops one short, so i + 1 stays valid and t becomes 1.
  std::size_t i = std::min(std::size_t(f), points_.size() - 2);
  double t = f - double(i);
  return points_[i] + (points_[i + 1] - points_[i]) * t;
}

Vec3 ArchCurve::tangent(double s) const {
  // Near either end one side is clamped to the end point, which makes this a one-sided difference.
  return normalized(at(s + step_) - at(s - step_));
}

Vec3 ArchCurve::outward(double s) const {
  Vec3 t = tangent(s);
  // At the midline the tangent is (1, 0), which gives (0, -1), towards smaller y.
  return {t[1], -t[0], 0};  // the tangent turned a quarter towards the front
}

ArchCurve::Place ArchCurve::nearest(double x, double y) const {
  Vec3 p{x, y, 0};
  // The coarse pass looks at every 16th point (4 mm), then segments within 32 points of the best
  // one are refined.
  std::size_t coarse = 16, best = 0;
  double best_d = 1e30;
  for (std::size_t i = 0; i < points_.size(); i += coarse) {
    double d = dot(points_[i] - p, points_[i] - p);
    if (d < best_d) best_d = d, best = i;
  }
  std::size_t first = best > 2 * coarse ? best - 2 * coarse : 0;
  std::size_t last = std::min(points_.size() - 1, best + 2 * coarse);
  Place place{0, 1e30};
  double nearest_d = 1e30;
  for (std::size_t i = first; i < last; ++i) {
    double t = 0;
    double d = segment_distance(p, points_[i], points_[i + 1], &t);
    if (d < nearest_d) {
      nearest_d = d;
      double s = -reach_ + step_ * (double(i) + t);
      Vec3 foot = points_[i] + (points_[i + 1] - points_[i]) * t;
      double side = dot(p - foot, outward(s));
      // Points on the inner side of the curve get a negative u.
      place = {s, side < 0 ? -d : d};
    }
  }
  return place;
}

void ArchCurve::build_table() {
  // With the defaults the table covers x from -100 to 100 and y from -80 to 160 mm, giving 401 x
  // 481 entries.
  table_nx_ = int(200 / table_cell_) + 1;
  table_ny_ = int(240 / table_cell_) + 1;
  table_.assign(std::size_t(table_nx_) * table_ny_, {});
  // Each j writes only its own row of table_, so the ranges never share an entry.
  parallel_for(table_ny_, 8, [&](std::size_t begin, std::size_t end) {
    for (std::size_t j = begin; j < end; ++j)
      for (int i = 0; i < table_nx_; ++i)
        table_[j * table_nx_ + i] =
            nearest(table_x0_ + table_cell_ * i, table_y0_ + table_cell_ * double(j));
  });
}

ArchCurve::Place ArchCurve::locate(double x, double y) const {
  // Clamping just below the last index keeps i + 1 and j + 1 inside the table; points outside it
  // take the edge values.
  double fx = std::clamp((x - table_x0_) / table_cell_, 0.0, double(table_nx_ - 1) - 1e-9);
  double fy = std::clamp((y - table_y0_) / table_cell_, 0.0, double(table_ny_ - 1) - 1e-9);
  int i = int(fx), j = int(fy);
  double tx = fx - i, ty = fy - j;
  const Place* row0 = &table_[std::size_t(j) * table_nx_ + i];
  const Place* row1 = row0 + table_nx_;
  auto mix = [&](double a, double b, double c, double d) {
    return (a * (1 - tx) + b * tx) * (1 - ty) + (c * (1 - tx) + d * tx) * ty;
  };
  return {mix(row0[0].s, row0[1].s, row1[0].s, row1[1].s),
          mix(row0[0].u, row0[1].u, row1[0].u, row1[1].u)};
}

}  // namespace vt::phantom
