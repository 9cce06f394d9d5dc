// Trimmed point-to-point ICP against the exact nearest points of a kd-tree, and its measure.
#include "register/closest.h"

namespace vt {

namespace {

struct TreeLookup {
  const KdTree& tree;
  std::optional<Vec3f> operator()(const Vec3f& q) const {
    const auto found = tree.nearest_id(q);
    if (!found) return std::nullopt;
    return found->position;
  }
};

}  // namespace

Match measured(std::span<const Vec3> source, const KdTree& target, const Rigid& pose, std::size_t k) {
  return closest::measure(source, TreeLookup{target}, pose, k);
}

Match icp(std::span<const Vec3> source, const KdTree& target, const Rigid& start, double keep, int limit) {
  const std::size_t k = closest::kept_count(keep, source.size(), 3);
  return measured(source, target, closest::icp_pose(source, TreeLookup{target}, start, k, limit), k);
}

}  // namespace vt
