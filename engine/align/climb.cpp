// Pattern search of a scan's pose on the CT's edges: small moves and turns about the world
// axes, each kept when it raises the agreement, the step halved when a pass gains nothing.
#include <cmath>

#include "align/align.h"
#include "resample/vec3_math.h"

namespace vt {

namespace {

Vec3 centroid(std::span<const Vec3> points) {
  Vec3 sum{0, 0, 0};
  for (const Vec3& p : points) sum = vec3::add(sum, p);
  return vec3::scale(sum, 1.0 / double(std::max<std::size_t>(points.size(), 1)));
}

// Move 0-2: along world x, y or z by `amount` mm; 3-5: a turn of 2 `amount` degrees about the
// world axis through the moved pivot.
Rigid moved(const Rigid& pose, int move, double amount, const Vec3& pivot) {
  Vec3 axis{0, 0, 0};
  axis[move % 3] = 1;
  if (move < 3) return {pose.rotation, vec3::add(pose.translation, vec3::scale(axis, amount))};
  return pose.turned(axis_rotation(axis, 2 * amount * M_PI / 180), pose.apply(pivot));
}

}  // namespace

Scored climb(const Volume& volume, const Oriented& sample, const Rigid& start, double step, double h) {
  const Vec3 pivot = centroid(sample.positions);
  Scored best{start, agreement(volume, sample, start, h)};
  const double product = 0.04 * h;
  const double threshold = std::isnan(product) ? 0.02 : std::max(product, 0.02);
  while (step >= threshold) {
    bool gained = false;
    for (int move = 0; move < 6; ++move)
      for (double sign : {1.0, -1.0}) {
        const Rigid trial = moved(best.pose, move, sign * step, pivot);
        const double score = agreement(volume, sample, trial, h);
        if (score > best.score) {
          best = {trial, score};
          gained = true;
        }
      }
    if (!gained) step /= 2;
  }
  return best;
}

Scored settle(const Volume& volume, const Oriented& sample, const Rigid& start) {
  Scored s = climb(volume, sample, start, 1.0, 2.5);
  s = climb(volume, sample, s.pose, 1.0, 1.0);
  return climb(volume, sample, s.pose, 0.5, 0.5);
}

}  // namespace vt
