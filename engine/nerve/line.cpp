// Polyline arithmetic shared by both canal routes.
#include "nerve/line.h"

#include <cmath>

#include "resample/vec3_math.h"

namespace vt::nerve {

namespace {

double distance(const Vec3& a, const Vec3& b) {
  const Vec3 d = vec3::sub(a, b);
  return std::sqrt(vec3::dot(d, d));
}

// Distance from p to the closest point of segment a–b. The projection parameter t is clamped to
// [0, 1], so a point beyond b is measured to b. A zero-length segment uses t = 0, so it measures
// to a. Example: a = (0,0,0), b = (2,0,0), p = (3,1,0) gives t = 1.5, clamped to 1, so the
// distance is √2.
double chord_distance(const Vec3& p, const Vec3& a, const Vec3& b) {
  const Vec3 ab = vec3::sub(b, a), ap = vec3::sub(p, a);
  const double l2 = vec3::dot(ab, ab);
  const double t = l2 > 0 ? std::clamp(vec3::dot(ap, ab) / l2, 0.0, 1.0) : 0.0;
  return distance(p, vec3::add(a, vec3::scale(ab, t)));
}

}  // namespace

double path_length(std::span<const Vec3> points) {
  double length = 0;
  for (std::size_t i = 1; i < points.size(); ++i) length += distance(points[i - 1], points[i]);
  return length;
}

// Needs at least one point. Subtracts each segment's length from s until s falls inside a segment,
// and skips zero-length segments. Example: points (0,0,0), (4,0,0), (4,3,0) with s = 6 leave s = 2
// on the second segment, giving (4,2,0).
Vec3 point_at(std::span<const Vec3> points, double s) {
  if (s <= 0 || points.size() == 1) return points.front();
  for (std::size_t i = 1; i < points.size(); ++i) {
    const double step = distance(points[i - 1], points[i]);
    if (s <= step && step > 0) return vec3::add(points[i - 1], vec3::scale(vec3::sub(points[i], points[i - 1]), s / step));
    s -= step;
  }
  return points.back();
}

std::vector<Vec3> resample(std::span<const Vec3> points, double step) {
  if (points.size() < 2) return {points.begin(), points.end()};
  const double length = path_length(points);
  // Example: length 10.4 with step 1 gives n = 10, so points fall every 1.04 mm. Length 0.3 gives
  // n = 1, leaving just the two ends.
  const long n = std::max(1L, std::lround(length / step));
  std::vector<Vec3> out;
  out.reserve(std::size_t(n) + 1);
  out.push_back(points.front());
  // Walk the chords once, emitting the points at lengths length * i / n.
  std::size_t chord = 1;
  // Arc length where the current chord starts. Because s only grows, the chord only moves forward,
  // so the whole walk passes over the chords once.
  double chord_start = 0;
  for (long i = 1; i < n; ++i) {
    const double s = length * double(i) / double(n);
    double chord_length = distance(points[chord - 1], points[chord]);
    // The chord + 1 bound keeps the last chord in use when rounding pushes s past the summed
    // lengths, so no index runs off the end.
    while (chord + 1 < points.size() && chord_start + chord_length < s) {
      chord_start += chord_length;
      ++chord;
      chord_length = distance(points[chord - 1], points[chord]);
    }
    const double t = chord_length > 0 ? std::clamp((s - chord_start) / chord_length, 0.0, 1.0) : 0.0;
    out.push_back(vec3::add(points[chord - 1], vec3::scale(vec3::sub(points[chord], points[chord - 1]), t)));
  }
  // The end is copied rather than interpolated, so rounding never moves it.
  out.push_back(points.back());
  return out;
}

// Each pass reads only `current` and writes `next`, so points updated earlier in a pass don't feed
// later ones. Example: 0, 4, 0 becomes 0, 2, 0. Fewer than three points come back unchanged.
std::vector<Vec3> smooth(std::span<const Vec3> points, int times) {
  std::vector<Vec3> current(points.begin(), points.end()), next = current;
  for (int pass = 0; pass < times; ++pass) {
    for (std::size_t i = 1; i + 1 < current.size(); ++i)
      for (int a = 0; a < 3; ++a) next[i][a] = (current[i - 1][a] + 2 * current[i][a] + current[i + 1][a]) / 4;
    current.swap(next);
    next = current;
  }
  return current;
}

std::vector<Vec3> simplify(std::span<const Vec3> points, double tolerance) {
  if (points.size() < 3) return {points.begin(), points.end()};
  std::vector<bool> keep(points.size(), false);
  keep.front() = keep.back() = true;
  std::vector<std::pair<std::size_t, std::size_t>> stack{{0, points.size() - 1}};
  while (!stack.empty()) {
    const auto [first, last] = stack.back();
    stack.pop_back();
    // Starting at -1 means a range with no inner points (last == first + 1) is dropped for any
    // non-negative tolerance.
    double farthest = -1;
    std::size_t at = first;
    for (std::size_t i = first + 1; i < last; ++i) {
      const double d = chord_distance(points[i], points[first], points[last]);
      if (d > farthest) farthest = d, at = i;
    }
    // The range is split at its farthest point only when that point lies beyond the tolerance. The
    // ranges are kept on an explicit stack rather than by recursion.
    if (farthest <= tolerance) continue;
    keep[at] = true;
    stack.push_back({first, at});
    stack.push_back({at, last});
  }
  std::vector<Vec3> out;
  for (std::size_t i = 0; i < points.size(); ++i)
    if (keep[i]) out.push_back(points[i]);
  return out;
}

// Resampling comes first so the equal-weight smoothing works on evenly spaced points. Simplifying
// last removes the points that resampling added along straight stretches.
std::vector<Vec3> finish_line(std::span<const Vec3> points) {
  const auto even = resample(points, 1.0);
  return simplify(smooth(even, 3), 0.25);
}

// Buckets the point indices with a counting sort. starts_ holds the prefix sums and order_ the
// indices grouped by bucket. Indices are stored as uint32_t, so the point count must fit in 32
// bits. With no points, dims_ stays zero and near returns at once.
PointIndex::PointIndex(std::span<const Vec3> points, double bucket) : points_(points), bucket_(bucket) {
  if (points.empty()) {
    starts_.assign(1, 0);
    return;
  }
  Vec3 high = points.front();
  low_ = points.front();
  for (const Vec3& p : points)
    for (int a = 0; a < 3; ++a) low_[a] = std::min(low_[a], p[a]), high[a] = std::max(high[a], p[a]);
  // The + 1 puts the highest point, at floor(extent / bucket), inside the last bucket.
  for (int a = 0; a < 3; ++a) dims_[a] = long(std::floor((high[a] - low_[a]) / bucket_)) + 1;
  const std::size_t buckets = std::size_t(dims_[0]) * dims_[1] * dims_[2];
  auto bucket_index = [&](const Vec3& p) {
    return (std::size_t(bucket_of(p[2], 2)) * dims_[1] + bucket_of(p[1], 1)) * dims_[0] + bucket_of(p[0], 0);
  };
  starts_.assign(buckets + 1, 0);
  // Each bucket's count goes into the slot after it, so the prefix sum that follows makes
  // starts_[b] the first slot of bucket b.
  for (const Vec3& p : points) ++starts_[bucket_index(p) + 1];
  for (std::size_t b = 0; b < buckets; ++b) starts_[b + 1] += starts_[b];
  order_.resize(points.size());
  // Write cursors, one per bucket. Within a bucket, points keep their input order.
  std::vector<uint32_t> filled(starts_.begin(), starts_.end() - 1);
  for (std::size_t i = 0; i < points.size(); ++i) order_[filled[bucket_index(points[i])]++] = uint32_t(i);
}

// Clamps to [-1, dims]. A query beyond either side then lands one bucket outside, near's clamp
// drops it, and a range lying wholly outside gives from > to.
long PointIndex::bucket_of(double value, int axis) const {
  const double cell = std::floor((value - low_[axis]) / bucket_);
  return long(std::clamp(cell, -1.0, double(dims_[axis])));
}

// near has no early stop, so every match within the radius is still visited.
bool PointIndex::any_within(const Vec3& p, double radius) const {
  bool found = false;
  near(p, radius, [&](const Vec3&) { found = true; });
  return found;
}

}  // namespace vt::nerve
