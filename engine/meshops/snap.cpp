// Closest points on a fixed surface by a local walk from the nearest vertex.
#include <limits>
#include <numeric>

#include "meshops/box_tree.h"
#include "meshops/geometry.h"
#include "meshops/kdtree.h"

namespace vt {

// Answers closest-point queries against a surface fixed at construction. The constructor builds a
// compressed vertex-to-triangle table, where face_start_ holds offsets into vertex_faces_, and a
// k-d tree over float copies of the positions. A query starts at the tree's nearest vertex and
// checks its triangles. It then checks the triangles around every corner of the best triangle so
// far, until the best triangle stops changing. The tree is held by a raw pointer that the
// destructor deletes.
struct Snap::Tree {
  PointCloud cloud;
  std::optional<KdTree> index;
};

Snap::Snap(const Work& surface) : positions_(surface.positions), triangles_(surface.triangles), tree_(new Tree) {
  face_start_.assign(positions_.size() + 1, 0);
  for (const Triangle& t : triangles_)
    for (uint32_t v : t) ++face_start_[v + 1];
  std::partial_sum(face_start_.begin(), face_start_.end(), face_start_.begin());
  vertex_faces_.resize(face_start_.back());
  // The write cursor for each vertex begins at its start offset.
  std::vector<uint32_t> fill(face_start_.begin(), face_start_.end() - 1);
  for (uint32_t t = 0; t < triangles_.size(); ++t)
    for (uint32_t v : triangles_[t]) vertex_faces_[fill[v]++] = t;
  tree_->cloud.coordinates.reserve(3 * positions_.size());
  for (const Vec3& p : positions_)
    for (double value : p) tree_->cloud.coordinates.push_back(float(value));
  // With no positions no index is built, and closest answers with nothing.
  if (!positions_.empty()) tree_->index.emplace(tree_->cloud);
}

Snap::~Snap() { delete tree_; }

std::optional<Snap::Hit> Snap::closest(const Vec3& point) const {
  if (!tree_->index) return std::nullopt;
  const uint32_t nearest = tree_->index->nearest({float(point[0]), float(point[1]), float(point[2])});
  // A vertex in no triangle is returned itself, with no normal and triangle 0.
  if (face_start_[nearest] == face_start_[nearest + 1]) return Hit{positions_[nearest], std::nullopt, 0};
  double best_squared = std::numeric_limits<double>::infinity();
  Vec3 best_point = point;
  uint32_t best = kBorderEdge;
  auto around = [&](uint32_t vertex) {
    for (uint32_t i = face_start_[vertex]; i < face_start_[vertex + 1]; ++i) {
      const Triangle& t = triangles_[vertex_faces_[i]];
      const Vec3 q = closest_on_triangle(point, positions_[t[0]], positions_[t[1]], positions_[t[2]]);
      const Vec3 gap = geo::sub(q, point);
      const double squared = geo::dot(gap, gap);
      if (squared < best_squared) {
        best_squared = squared;
        best_point = q;
        best = vertex_faces_[i];
      }
    }
  };
  around(nearest);
  // Each change lowers the distance strictly, so the walk ends.
  for (uint32_t examined = kBorderEdge; examined != best;) {
    examined = best;
    for (uint32_t corner : triangles_[examined]) around(corner);
  }
  const Triangle& t = triangles_[best];
  // The normal follows the best triangle's winding, from corner 0 through corners 1 and 2.
  const Vec3 normal = geo::unit(geo::cross(geo::sub(positions_[t[1]], positions_[t[0]]), geo::sub(positions_[t[2]], positions_[t[0]])));
  return Hit{best_point, normal, best};
}

}  // namespace vt
