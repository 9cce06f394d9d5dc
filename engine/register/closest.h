// The parts of the point-to-point fits shared by the exact tree and the approximate grid:
// pairing moved source points with their nearest target points, keeping the closest k pairs,
// and measuring a pose. `Lookup` answers, for a moved point, its nearest target point or none.
#pragma once

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <vector>

#include "register/register.h"

namespace vt::closest {

struct Pair {
  float distance2;
  uint32_t source;  // index into the source sample
  Vec3f target;
};

inline float squared_distance(const Vec3f& a, const Vec3f& b) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

// Keeps the k pairs of smallest distance (ties by source index), in source order. A pair type
// has `distance2` and `source`.
template <class P>
void keep_closest(std::vector<P>& pairs, std::size_t k) {
  auto nearer = [](const P& a, const P& b) {
    return a.distance2 != b.distance2 ? a.distance2 < b.distance2 : a.source < b.source;
  };
  if (k < pairs.size()) {
    std::nth_element(pairs.begin(), pairs.begin() + k, pairs.end(), nearer);
    pairs.resize(k);
  }
  std::sort(pairs.begin(), pairs.end(), [](const P& a, const P& b) { return a.source < b.source; });
}

template <class Lookup>
std::vector<Pair> pair_up(std::span<const Vec3> source, const Rigid& pose, const Lookup& lookup) {
  std::vector<Pair> pairs;
  pairs.reserve(source.size());
  for (std::size_t i = 0; i < source.size(); ++i) {
    const Vec3f q = pose.apply_f32(source[i]);
    const std::optional<Vec3f> target = lookup(q);
    if (!target) continue;
    const float d2 = squared_distance(q, *target);
    if (std::isfinite(d2)) pairs.push_back({d2, uint32_t(i), *target});
  }
  return pairs;
}

inline std::size_t kept_count(double keep, std::size_t n, std::size_t least) {
  const double wanted = std::floor(keep * double(n));
  return std::clamp<std::size_t>(wanted > 0 ? std::size_t(wanted) : 0, least, std::max(n, least));
}

// Delta = mean of the k smallest distances, fitness = share of the source closer than 1 mm.
template <class Lookup>
Match measure(std::span<const Vec3> source, const Lookup& lookup, const Rigid& pose, std::size_t k) {
  std::vector<double> distances;
  distances.reserve(source.size());
  for (const Vec3& p : source) {
    const Vec3f q = pose.apply_f32(p);
    const std::optional<Vec3f> target = lookup(q);
    if (!target) continue;
    const float d2 = squared_distance(q, *target);
    if (std::isfinite(d2)) distances.push_back(std::sqrt(double(d2)));
  }
  if (distances.empty()) return {pose, kNothingMeasured, 0};
  std::sort(distances.begin(), distances.end());
  const std::size_t counted = std::min(k, distances.size());
  double sum = 0;
  for (std::size_t i = 0; i < counted; ++i) sum += distances[i];
  const auto near = std::count_if(distances.begin(), distances.end(), [](double d) { return d < 1.0; });
  return {pose, sum / double(counted), double(near) / double(std::max<std::size_t>(source.size(), 1))};
}

// Trimmed ICP rounds from `start` (see `icp`); answers the pose reached.
template <class Lookup>
Rigid icp_pose(std::span<const Vec3> source, const Lookup& lookup, Rigid pose, std::size_t k, int limit) {
  double previous = INFINITY;
  std::vector<Vec3> from, to;
  for (int round = 0; round < limit; ++round) {
    std::vector<Pair> pairs = pair_up(source, pose, lookup);
    if (pairs.size() < 3) break;
    keep_closest(pairs, k);
    double error = 0;
    from.clear();
    to.clear();
    for (const Pair& pair : pairs) {
      error += std::sqrt(double(pair.distance2));
      from.push_back(source[pair.source]);
      to.push_back({pair.target[0], pair.target[1], pair.target[2]});
    }
    error /= double(pairs.size());
    const std::optional<Rigid> fitted = fit_pairs(from, to);
    if (!fitted) break;
    pose = *fitted;
    if (std::fabs(previous - error) < 0.0001) break;
    previous = error;
  }
  return pose;
}

}  // namespace vt::closest
