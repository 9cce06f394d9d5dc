// A k-d tree over 3D points (nanoflann). The engine is built without exceptions: nanoflann throws
// only on misuse (a search before the index is built, a bounding box of no points), which the
// callers here rule out, or when memory runs out, so its throw expressions are turned into traps.
// The engine writes to no stream either, so the message nanoflann prints before its out-of-memory
// throw is dropped. Every header nanoflann uses is included first, so the substitutions touch
// nanoflann's own text alone.
#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <istream>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <unordered_set>
#include <vector>

#define throw std::abort(),
#define fprintf(...) ((void)0)
#include <nanoflann.hpp>
#undef fprintf
#undef throw

namespace vt {

// Points as f32 triples, 3 numbers per point.
struct PointCloud {
  std::vector<float> coordinates;
  std::size_t kdtree_get_point_count() const { return coordinates.size() / 3; }
  float kdtree_get_pt(std::size_t index, std::size_t axis) const { return coordinates[3 * index + axis]; }
  template <class Box>
  bool kdtree_get_bbox(Box&) const {
    return false;
  }
};

class KdTree {
 public:
  // The tree keeps a reference to the cloud: it must outlive the tree. The cloud must not be empty.
  explicit KdTree(const PointCloud& cloud) : index_(3, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(16)) {
    index_.buildIndex();
  }
  // The index of the point nearest to (x, y, z).
  uint32_t nearest(const std::array<float, 3>& query) const {
    uint32_t found = 0;
    float squared = 0;
    nanoflann::KNNResultSet<float, uint32_t> result(1);
    result.init(&found, &squared);
    index_.findNeighbors(result, query.data(), nanoflann::SearchParams(32, 0, false));
    return found;
  }

 private:
  using Index = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<float, PointCloud>, PointCloud, 3, uint32_t>;
  Index index_;
};

}  // namespace vt
