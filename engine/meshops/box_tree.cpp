// The triangles' bounding-box tree: overlapping pairs (self-intersection candidates) and exact
// closest points (branch and bound), with the closest point of one triangle.
#include "meshops/box_tree.h"

#include <algorithm>
#include <limits>
#include <queue>

#include "meshops/geometry.h"

namespace vt {

using namespace geo;

// Intervals are closed, so boxes that only touch overlap.
bool Box::overlaps(const Box& other) const {
  for (int axis = 0; axis < 3; ++axis)
    if (low[axis] > other.high[axis] || other.low[axis] > high[axis]) return false;
  return true;
}

double Box::squared_distance(const Vec3& point) const {
  double sum = 0;
  for (int axis = 0; axis < 3; ++axis) {
    const double below = low[axis] - point[axis], above = point[axis] - high[axis];
    // On each axis, the gap is how far the point lies outside the box, or 0 within that slab.
    // Example: box [0,1]^3 and point (2, 0.5, -1) give gaps 1, 0, 1, so the result is 2.
    const double gap = std::max({below, above, 0.0});
    sum += gap * gap;
  }
  return sum;
}

namespace {

Box merged(const Box& a, const Box& b) {
  Box box;
  for (int axis = 0; axis < 3; ++axis) {
    box.low[axis] = std::min(a.low[axis], b.low[axis]);
    box.high[axis] = std::max(a.high[axis], b.high[axis]);
  }
  return box;
}

Box box_of(const Work& work, const Triangle& t) {
  Box box{work.positions[t[0]], work.positions[t[0]]};
  for (int k = 1; k < 3; ++k) box = merged(box, Box{work.positions[t[k]], work.positions[t[k]]});
  return box;
}

// The squared diagonal; it is only compared, so no root is taken.
double extent(const Box& box) {
  const Vec3 diagonal = sub(box.high, box.low);
  return dot(diagonal, diagonal);
}

// n / d, or 0 where a degenerate triangle makes d vanish.
double ratio(double n, double d) { return d != 0 ? n / d : 0; }

}  // namespace

// build permutes order_ so that every node's triangles form one contiguous range of it.
BoxTree::BoxTree(const Work& work) : work_(work) {
  boxes_.reserve(work.triangle_count());
  for (const Triangle& t : work.triangles) boxes_.push_back(box_of(work, t));
  order_.resize(work.triangle_count());
  for (uint32_t t = 0; t < order_.size(); ++t) order_[t] = t;
  if (!order_.empty()) {
    nodes_.reserve(order_.size() / 2 + 1);
    build(0, uint32_t(order_.size()));
  }
}

uint32_t BoxTree::build(uint32_t first, uint32_t count) {
  // Nodes are referred to by index, since the recursive push_back may reallocate nodes_. The root
  // is node 0.
  const uint32_t index = uint32_t(nodes_.size());
  nodes_.push_back({});
  Box box = boxes_[order_[first]];
  for (uint32_t i = first + 1; i < first + count; ++i) box = merged(box, boxes_[order_[i]]);
  nodes_[index].box = box;
  if (count <= 4) {
    nodes_[index].first = first;
    nodes_[index].count = count;
    return index;
  }
  int axis = 0;
  for (int a = 1; a < 3; ++a)
    if (box.high[a] - box.low[a] > box.high[axis] - box.low[axis]) axis = a;
  const uint32_t half = count / 2;
  // low + high is twice the centre, which is enough for ordering.
  auto centre = [&](uint32_t t) { return boxes_[t].low[axis] + boxes_[t].high[axis]; };
  // Splits the range at the median centre, with ties broken by triangle number so the tree is the
  // same on every run. Example: a count of 7 gives half = 3, so the left child gets 3 triangles
  // and the right 4.
  std::nth_element(order_.begin() + first, order_.begin() + first + half, order_.begin() + first + count,
                   [&](uint32_t a, uint32_t b) { return centre(a) != centre(b) ? centre(a) < centre(b) : a < b; });
  const uint32_t left = build(first, half);
  const uint32_t right = build(first + half, count - half);
  nodes_[index].left = left;
  nodes_[index].right = right;
  return index;
}

void BoxTree::overlapping_pairs(const std::function<void(uint32_t, uint32_t)>& visit) const {
  if (!nodes_.empty()) pairs_within(0, visit);
}

void BoxTree::pairs_within(uint32_t node, const std::function<void(uint32_t, uint32_t)>& visit) const {
  const Node& n = nodes_[node];
  // In a leaf, every pair of its triangles is tested directly.
  if (n.count > 0) {
    for (uint32_t i = n.first; i < n.first + n.count; ++i)
      for (uint32_t j = i + 1; j < n.first + n.count; ++j)
        if (boxes_[order_[i]].overlaps(boxes_[order_[j]]))
          visit(std::min(order_[i], order_[j]), std::max(order_[i], order_[j]));
    return;
  }
  pairs_within(n.left, visit);
  pairs_within(n.right, visit);
  // Pairs inside each child are handled above; this adds the pairs that straddle the two children.
  pairs_between(n.left, n.right, visit);
}

void BoxTree::pairs_between(uint32_t a, uint32_t b, const std::function<void(uint32_t, uint32_t)>& visit) const {
  const Node& na = nodes_[a];
  const Node& nb = nodes_[b];
  if (!na.box.overlaps(nb.box)) return;
  if (na.count > 0 && nb.count > 0) {
    for (uint32_t i = na.first; i < na.first + na.count; ++i)
      for (uint32_t j = nb.first; j < nb.first + nb.count; ++j)
        if (boxes_[order_[i]].overlaps(boxes_[order_[j]]))
          visit(std::min(order_[i], order_[j]), std::max(order_[i], order_[j]));
    return;
  }
  // Descends into the inner node with the larger squared diagonal, or into the inner one when the
  // other is a leaf.
  if (na.count == 0 && (nb.count > 0 || extent(na.box) >= extent(nb.box))) {
    pairs_between(na.left, b, visit);
    pairs_between(na.right, b, visit);
  } else {
    pairs_between(a, nb.left, visit);
    pairs_between(a, nb.right, visit);
  }
}

// Pops nodes in order of their box distance, a lower bound. Once that bound reaches the best found
// distance, nothing left can be closer. Starts from node 0, so the tree must not be empty.
BoxTree::Closest BoxTree::closest(const Vec3& point) const {
  Closest best{point, std::numeric_limits<double>::infinity(), 0};
  using Entry = std::pair<double, uint32_t>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue;
  queue.push({nodes_[0].box.squared_distance(point), 0});
  while (!queue.empty()) {
    const auto [distance, node] = queue.top();
    queue.pop();
    if (distance >= best.squared) break;
    const Node& n = nodes_[node];
    if (n.count == 0) {
      for (uint32_t child : {n.left, n.right}) {
        const double d = nodes_[child].box.squared_distance(point);
        if (d < best.squared) queue.push({d, child});
      }
      continue;
    }
    for (uint32_t i = n.first; i < n.first + n.count; ++i) {
      const Triangle& t = work_.triangles[order_[i]];
      const Vec3 q = closest_on_triangle(point, work_.positions[t[0]], work_.positions[t[1]], work_.positions[t[2]]);
      const Vec3 gap = sub(q, point);
      const double squared = dot(gap, gap);
      // On equal distances the triangle found first is kept.
      if (squared < best.squared) best = {q, squared, order_[i]};
    }
  }
  return best;
}

// Finds which region of the triangle p projects into: a corner, an edge or the face. d1 to d6 are
// dot products of the edges with p's offsets from each corner, and va, vb, vc are scaled
// barycentric weights.
Vec3 closest_on_triangle(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c) {
  const Vec3 ab = sub(b, a), ac = sub(c, a), ap = sub(p, a);
  const double d1 = dot(ab, ap), d2 = dot(ac, ap);
  // p lies behind a along both edges, so a is closest.
  if (d1 <= 0 && d2 <= 0) return a;
  const Vec3 bp = sub(p, b);
  const double d3 = dot(ab, bp), d4 = dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return b;
  const double vc = d1 * d4 - d3 * d2;
  // The edge ab region; ratio keeps a degenerate edge from dividing by zero.
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return add(a, scale(ab, ratio(d1, d1 - d3)));
  const Vec3 cp = sub(p, c);
  const double d5 = dot(ab, cp), d6 = dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return c;
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return add(a, scale(ac, ratio(d2, d2 - d6)));
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
    return add(b, scale(sub(c, b), ratio(d4 - d3, (d4 - d3) + (d5 - d6))));
  const double sum = va + vb + vc;
  if (!(std::abs(sum) > 0)) return a;  // a degenerate triangle whose corners coincide
  // Inside the face, the normalised weights v and w place the point on ab and ac.
  const double v = vb / sum, w = vc / sum;
  return add(a, add(scale(ab, v), scale(ac, w)));
}

}  // namespace vt
