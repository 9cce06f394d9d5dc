// The nine-point curve along a traced path, by arc length.
#include <cmath>

#include "arch/tracing.h"
#include "resample/vec3_math.h"

namespace vt::arch {

namespace {

// lengths[i] is the arc length from path[0] to path[i]; it has one entry per path point.
std::vector<double> cumulative(std::span<const Vec3> path) {
  std::vector<double> lengths{0};
  for (std::size_t i = 1; i < path.size(); ++i) {
    const Vec3 d = vec3::sub(path[i], path[i - 1]);
    lengths.push_back(lengths.back() + std::sqrt(vec3::dot(d, d)));
  }
  return lengths;
}

// Finds the first segment whose end reaches s, and the last segment takes anything beyond it.
// Clamping t maps an s outside [0, total] to an end point, and a one-point path returns that
// point.
Vec3 at_length(std::span<const Vec3> path, const std::vector<double>& lengths, double s) {
  for (std::size_t i = 1; i < path.size(); ++i) {
    if (s > lengths[i] && i + 1 < path.size()) continue;
    const double span = lengths[i] - lengths[i - 1];
    const double t = span > 0 ? std::clamp((s - lengths[i - 1]) / span, 0.0, 1.0) : 0.0;
    return vec3::add(path[i - 1], vec3::scale(vec3::sub(path[i], path[i - 1]), t));
  }
  return path.front();
}

}  // namespace

std::vector<Vec3> nine_point_curve(std::span<const Vec3> path) {
  if (path.empty()) return {};
  const auto lengths = cumulative(path);
  const double total = lengths.back();
  const Vec3 first = path.front(), last = path.back();
  // Each end's direction runs from the point 10 mm inside the path (or the far end of a shorter
  // path) out to that end.
  const Vec3 d0 = vec3::normalised(vec3::sub(first, at_length(path, lengths, std::min(total, 10.0))));
  const Vec3 d1 = vec3::normalised(vec3::sub(last, at_length(path, lengths, std::max(total - 10, 0.0))));
  // A path of 90 mm gets 5 mm at each end, a total of 100 mm, so that each extension is 5 % of the
  // whole curve.
  const double extension = total * 0.05 / 0.9;
  std::vector<Vec3> curve{vec3::add(first, vec3::scale(d0, extension))};
  // Seven points at sixths of the arc length, both ends included; with the two extensions the
  // curve has nine. For a straight 90 mm path from x = -45 they lie at -45, -30, ..., 45.
  for (int sixth = 0; sixth <= 6; ++sixth) curve.push_back(at_length(path, lengths, total * sixth / 6.0));
  curve.push_back(vec3::add(last, vec3::scale(d1, extension)));
  return curve;
}

}  // namespace vt::arch
