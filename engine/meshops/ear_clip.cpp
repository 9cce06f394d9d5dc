// Ear clipping of a polygon, kept valid for polygons that cross themselves: when no proper ear is
// left, the most convex corner whose diagonal is allowed is cut off anyway, so the answer is always
// a disc of n - 2 triangles over consecutive corners.
#include <cmath>
#include <optional>

#include "meshops/meshops.h"

namespace vt {

namespace {

using Point = std::array<double, 2>;

// Twice the signed area of a, b, c: positive when c lies left of a→b, e.g. (0,0), (1,0), (0,1)
// gives 1.
double turn(const Point& a, const Point& b, const Point& c) {
  return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
}

// Shoelace sum; negative when the corners run clockwise, e.g. the unit square traced clockwise
// gives -1.
double signed_area(std::span<const Point> polygon) {
  double sum = 0;
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    const Point &p = polygon[i], &q = polygon[(i + 1) % polygon.size()];
    sum += p[0] * q[1] - q[0] * p[1];
  }
  return 0.5 * sum;
}

class Clipper {
 public:
  Clipper(std::span<const Point> polygon, const std::function<bool(uint32_t, uint32_t)>& allowed)
      : polygon_(polygon), allowed_(allowed), sense_(signed_area(polygon) < 0 ? -1.0 : 1.0) {
    // left_ holds the original numbers of the corners not yet cut, in polygon order; the triangles
    // it produces use these numbers.
    for (uint32_t i = 0; i < polygon.size(); ++i) left_.push_back(i);
  }

  std::optional<std::vector<Triangle>> run() {
    std::vector<Triangle> triangles;
    std::size_t cursor = 0;
    while (left_.size() > 3) {
      auto ear = proper_ear(cursor);
      // Fallback corners may be reflex or hold other corners, but each cut still removes one
      // corner, so n corners give n - 2 triangles.
      if (!ear) ear = most_convex_allowed();
      if (!ear) return std::nullopt;
      const std::size_t i = *ear;
      triangles.push_back({left_[previous(i)], left_[i], left_[next(i)]});
      left_.erase(left_.begin() + std::ptrdiff_t(i));
      // After the erase, the cut corner's former neighbours sit at i - 1 and i, and their ear
      // status has changed, so the search resumes there.
      cursor = i == 0 ? 0 : i - 1;
    }
    // The last triangle is not checked with allowed_.
    if (left_.size() == 3) triangles.push_back({left_[0], left_[1], left_[2]});
    return triangles;
  }

 private:
  // Adding the size before subtracting keeps the unsigned index from wrapping when i is 0.
  std::size_t previous(std::size_t i) const { return (i + left_.size() - 1) % left_.size(); }
  std::size_t next(std::size_t i) const { return (i + 1) % left_.size(); }
  const Point& at(std::size_t i) const { return polygon_[left_[i]]; }
  double convexity(std::size_t i) const { return sense_ * turn(at(previous(i)), at(i), at(next(i))); }
  // An empty function allows every diagonal.
  bool allowed(std::size_t i) const { return !allowed_ || allowed_(left_[previous(i)], left_[next(i)]); }

  // Whether a remaining corner other than the ear's own lies inside or on the ear.
  bool holds_a_corner(std::size_t i) const {
    const Point &a = at(previous(i)), &b = at(i), &c = at(next(i));
    for (std::size_t j = 0; j < left_.size(); ++j) {
      if (j == i || j == previous(i) || j == next(i)) continue;
      const Point& p = at(j);
      // Using >= counts a corner lying on the ear's edge as inside it.
      if (sense_ * turn(a, b, p) >= 0 && sense_ * turn(b, c, p) >= 0 && sense_ * turn(c, a, p) >= 0) return true;
    }
    return false;
  }

  std::optional<std::size_t> proper_ear(std::size_t cursor) const {
    for (std::size_t step = 0; step < left_.size(); ++step) {
      const std::size_t i = (cursor + step) % left_.size();
      if (convexity(i) > 0 && allowed(i) && !holds_a_corner(i)) return i;
    }
    return std::nullopt;
  }

  std::optional<std::size_t> most_convex_allowed() const {
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < left_.size(); ++i)
      if (allowed(i) && (!best || convexity(i) > convexity(*best))) best = i;
    return best;
  }

  std::span<const Point> polygon_;
  // Held by reference, so the callable must outlive the Clipper.
  const std::function<bool(uint32_t, uint32_t)>& allowed_;
  double sense_;
  std::vector<uint32_t> left_;
};

}  // namespace

std::optional<std::vector<Triangle>> ear_clip(std::span<const std::array<double, 2>> polygon,
                                              const std::function<bool(uint32_t, uint32_t)>& allowed) {
  // Fewer than three corners give an empty list, not a failure.
  if (polygon.size() < 3) return std::vector<Triangle>{};
  return Clipper(polygon, allowed).run();
}

}  // namespace vt
