// The exact nearest-point search: a balanced kd-tree kept in one array, each range split at
// its middle element along its widest axis, searched with a fixed stack.
#include <algorithm>
#include <numeric>

#include "register/register.h"

namespace vt {

namespace {

float squared_distance(const Vec3f& a, const Vec3f& b) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

// z when its extent is at least the larger of the others; else x when wider than y; else y.
uint8_t widest_axis(std::span<const Vec3f> input, std::span<const uint32_t> range) {
  Vec3f low = input[range[0]], high = low;
  for (uint32_t i : range)
    for (int a = 0; a < 3; ++a) {
      low[a] = std::min(low[a], input[i][a]);
      high[a] = std::max(high[a], input[i][a]);
    }
  const float ex = high[0] - low[0], ey = high[1] - low[1], ez = high[2] - low[2];
  if (ez >= std::max(ex, ey)) return 2;
  return ex > ey ? 0 : 1;
}

}  // namespace

KdTree::KdTree(std::span<const float> positions) {
  const std::size_t n = positions.size() / 3;
  std::vector<Vec3f> input(n);
  for (std::size_t i = 0; i < n; ++i) input[i] = {positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]};
  ids_.resize(n);
  std::iota(ids_.begin(), ids_.end(), 0u);
  axes_.assign(n, 0);
  build(input, 0, uint32_t(n));
  points_.resize(n);
  for (std::size_t i = 0; i < n; ++i) points_[i] = input[ids_[i]];
}

// Orders the input indices of [lo, hi) so that the middle one splits the range. Coordinates
// tie by input index: each range's middle element and the sets on either side are then fixed
// by the points alone, whatever the selection routine does.
void KdTree::build(std::span<const Vec3f> input, uint32_t lo, uint32_t hi) {
  if (hi <= lo) return;
  const uint32_t mid = lo + (hi - lo) / 2;
  const auto range = std::span<uint32_t>(ids_).subspan(lo, hi - lo);
  const uint8_t axis = widest_axis(input, range);
  auto before = [&](uint32_t a, uint32_t b) {
    const float va = input[a][axis], vb = input[b][axis];
    const bool nan_a = va != va, nan_b = vb != vb;
    if (nan_a != nan_b) return nan_b;  // a NaN coordinate sorts last and is never found
    if (!nan_a && va != vb) return va < vb;
    return a < b;
  };
  std::nth_element(range.begin(), range.begin() + (mid - lo), range.end(), before);
  axes_[mid] = axis;
  build(input, lo, mid);
  build(input, mid + 1, hi);
}

std::optional<KdTree::Nearest> KdTree::nearest_id(const Vec3f& q) const {
  if (points_.empty()) return std::nullopt;
  struct Pending {
    uint32_t lo, hi;
    float split2;  // squared distance from q to the plane that bounds the range
  };
  Pending stack[64];
  int depth = 0;
  stack[depth++] = {0, uint32_t(points_.size()), 0};
  float best = std::numeric_limits<float>::infinity();
  uint32_t found = 0;
  while (depth > 0) {
    Pending range = stack[--depth];
    if (!(range.split2 < best)) continue;
    while (range.lo < range.hi) {
      const uint32_t mid = range.lo + (range.hi - range.lo) / 2;
      const float d2 = squared_distance(q, points_[mid]);
      if (d2 < best) {
        best = d2;
        found = mid;
      }
      const float diff = q[axes_[mid]] - points_[mid][axes_[mid]];
      const Pending low{range.lo, mid, diff * diff}, high{mid + 1, range.hi, diff * diff};
      const Pending& far = diff < 0 ? high : low;
      if (far.lo < far.hi && depth < 64) stack[depth++] = far;
      range = diff < 0 ? low : high;
    }
  }
  if (!(best < std::numeric_limits<float>::infinity())) return std::nullopt;
  return Nearest{ids_[found], points_[found], best};
}

}  // namespace vt
