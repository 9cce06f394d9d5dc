// Polylines the canal routes share: length, resampling by arc length, smoothing and
// Douglas–Peucker simplification, and a bucket index for points near a position.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "volume/volume.h"

namespace vt::nerve {

double path_length(std::span<const Vec3> points);

// The point at arc length s (clamped to the ends).
Vec3 point_at(std::span<const Vec3> points, double s);

// n + 1 points at equal arc-length steps, n = max(1, round(length / step)); a single point
// stays as it is.
std::vector<Vec3> resample(std::span<const Vec3> points, double step);

// `times` passes of (previous + 2 x point + next) / 4 over the inner points; the ends stay.
std::vector<Vec3> smooth(std::span<const Vec3> points, int times);

// Douglas–Peucker: the fewest points keeping every dropped one within `tolerance` of its chord
// (the projection clamped to the chord).
std::vector<Vec3> simplify(std::span<const Vec3> points, double tolerance);

// Resamples at about 1 mm, smooths three times and simplifies at 0.25 mm: the last steps of
// both routes.
std::vector<Vec3> finish_line(std::span<const Vec3> points);

// Points bucketed on a cubic grid, for the points within a distance of a position.
class PointIndex {
 public:
  PointIndex(std::span<const Vec3> points, double bucket);
  // Calls visit(point) for every point within `radius` (at most the bucket size) of p.
  template <class Visit>
  void near(const Vec3& p, double radius, Visit&& visit) const;
  bool any_within(const Vec3& p, double radius) const;

 private:
  long bucket_of(double value, int axis) const;
  std::span<const Vec3> points_;
  double bucket_;
  Vec3 low_{0, 0, 0};
  long dims_[3] = {0, 0, 0};
  std::vector<uint32_t> starts_;   // bucket b holds order_[starts_[b] .. starts_[b + 1])
  std::vector<uint32_t> order_;    // point indices by bucket
};

template <class Visit>
void PointIndex::near(const Vec3& p, double radius, Visit&& visit) const {
  long from[3], to[3];
  for (int a = 0; a < 3; ++a) {
    from[a] = std::max(0L, bucket_of(p[a] - radius, a));
    to[a] = std::min(dims_[a] - 1, bucket_of(p[a] + radius, a));
    if (from[a] > to[a]) return;
  }
  const double r2 = radius * radius;
  for (long k = from[2]; k <= to[2]; ++k)
    for (long j = from[1]; j <= to[1]; ++j)
      for (long i = from[0]; i <= to[0]; ++i) {
        const std::size_t b = (std::size_t(k) * dims_[1] + j) * dims_[0] + i;
        for (uint32_t n = starts_[b]; n < starts_[b + 1]; ++n) {
          const Vec3& q = points_[order_[n]];
          const double dx = q[0] - p[0], dy = q[1] - p[1], dz = q[2] - p[2];
          if (dx * dx + dy * dy + dz * dz <= r2) visit(q);
        }
      }
}

}  // namespace vt::nerve
