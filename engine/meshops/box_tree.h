// A bounding-box tree over the triangles of a mesh: a node of 5 or more triangles is split at the
// median of its triangles' box centres along the longest axis of its box; leaves hold at most 4.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "meshops/meshops.h"

namespace vt {

struct Box {
  Vec3 low, high;
  bool overlaps(const Box& other) const;
  double squared_distance(const Vec3& point) const;
};

class BoxTree {
 public:
  // Keeps a reference to the work, which must outlive the tree. Building is O(T log T).
  explicit BoxTree(const Work& work);

  // Calls visit(s, t) once for every pair of distinct triangles s < t whose boxes overlap.
  void overlapping_pairs(const std::function<void(uint32_t, uint32_t)>& visit) const;

  struct Closest {
    Vec3 point;
    double squared = 0;
    uint32_t triangle = 0;
  };
  // The exact closest point of the surface to `point`; the tree must hold a triangle.
  Closest closest(const Vec3& point) const;

  bool empty() const { return nodes_.empty(); }

 private:
  struct Node {
    Box box;
    uint32_t first = 0, count = 0;  // a leaf's triangles in `order_`
    uint32_t left = 0, right = 0;   // an inner node's children (count == 0)
  };
  uint32_t build(uint32_t first, uint32_t count);
  void pairs_within(uint32_t node, const std::function<void(uint32_t, uint32_t)>& visit) const;
  void pairs_between(uint32_t a, uint32_t b, const std::function<void(uint32_t, uint32_t)>& visit) const;

  const Work& work_;
  std::vector<Box> boxes_;  // per triangle
  std::vector<uint32_t> order_;
  std::vector<Node> nodes_;
};

// The closest point of triangle (a, b, c) to p.
Vec3 closest_on_triangle(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c);

}  // namespace vt
