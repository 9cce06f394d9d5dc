// Edge collapses in a given order: link condition, normal test, reach test, and the bookkeeping of
// triangles that vanish or take the merged vertex.
#include "meshops/collapse.h"

#include <algorithm>
#include <iterator>
#include <numeric>

#include "meshops/geometry.h"

namespace vt {

using namespace geo;

namespace {

// The triangles around each vertex as they were when the pass began; triangles that vanish are
// flagged dead and corners renamed in place, so a list stays right for every vertex the pass has
// not merged.
struct Around {
  // Compressed layout: vertex v's triangles are faces[start[v]] to faces[start[v + 1] - 1]. A
  // triangle that names v twice is listed twice.
  std::vector<uint32_t> start, faces;
  explicit Around(const Work& work) : start(work.vertex_count() + 1, 0) {
    for (const Triangle& t : work.triangles)
      for (uint32_t v : t) ++start[v + 1];
    std::partial_sum(start.begin(), start.end(), start.begin());
    faces.resize(start.back());
    std::vector<uint32_t> fill(start.begin(), start.end() - 1);
    for (uint32_t t = 0; t < work.triangles.size(); ++t)
      for (uint32_t v : work.triangles[t]) faces[fill[v]++] = t;
  }
};

class Pass {
 public:
  // alive_ counts triangles not yet flagged dead. touched_ marks the ends of collapses already
  // made this pass.
  Pass(Work& work, const CollapseRules& rules)
      : work_(work), rules_(rules), around_(work), dead_(work.triangle_count(), 0),
        touched_(work.vertex_count(), 0), alive_(work.triangle_count()) {}

  // With target 0, the pass runs through the whole order.
  bool done() const { return alive_ <= rules_.target; }

  bool attempt(const Collapse& c) {
    // Skipping touched ends limits each vertex to one collapse a pass. The merged vertex never
    // gains gone's triangles in around_, so its list would be incomplete.
    if (c.keep == c.gone || touched_[c.keep] || touched_[c.gone] || !finite(c.position)) return false;
    gather(c.keep, c.gone);
    // The edge must lie on one triangle (border) or two; zero means the ends are not joined, and
    // more means the edge is non-manifold. gather must run before these tests, and link_holds
    // before within_reach, which reads its lists.
    if (shared_.empty() || shared_.size() > 2 || !link_holds(c) || folds_shut(c) || !normals_hold(c) || !within_reach(c))
      return false;
    make(c);
    return true;
  }

  // Compacts the triangles that are not dead, keeping their order.
  void finish() {
    std::size_t kept = 0;
    for (std::size_t t = 0; t < work_.triangles.size(); ++t)
      if (!dead_[t]) work_.triangles[kept++] = work_.triangles[t];
    work_.triangles.resize(kept);
  }

 private:
  // faces_ takes live triangles around either end that lack one of them. shared_ takes those on
  // both ends, collected only while scanning a so each is listed once.
  void gather(uint32_t a, uint32_t b) {
    faces_.clear();
    shared_.clear();
    for (uint32_t v : {a, b})
      for (uint32_t i = around_.start[v]; i < around_.start[v + 1]; ++i) {
        const uint32_t t = around_.faces[i];
        if (dead_[t]) continue;
        const Triangle& tri = work_.triangles[t];
        const bool both = corner_of(tri, a) < 3 && corner_of(tri, b) < 3;
        if (!both) faces_.push_back(t);
        else if (v == a) shared_.push_back(t);
      }
  }

  // Collects the distinct vertices joined to v by live triangles, leaving out v and other, sorted
  // for the set intersection.
  void neighbours_of(uint32_t v, uint32_t other, std::vector<uint32_t>& out) const {
    out.clear();
    for (uint32_t i = around_.start[v]; i < around_.start[v + 1]; ++i) {
      const uint32_t t = around_.faces[i];
      if (dead_[t]) continue;
      for (uint32_t w : work_.triangles[t])
        if (w != v && w != other) out.push_back(w);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
  }

  // The ends share exactly the vertices opposite the edge.
  bool link_holds(const Collapse& c) {
    neighbours_of(c.keep, c.gone, near_keep_);
    neighbours_of(c.gone, c.keep, near_gone_);
    common_.clear();
    std::set_intersection(near_keep_.begin(), near_keep_.end(), near_gone_.begin(), near_gone_.end(),
                          std::back_inserter(common_));
    opposite_.clear();
    for (uint32_t t : shared_)
      for (uint32_t w : work_.triangles[t])
        if (w != c.keep && w != c.gone) opposite_.push_back(w);
    std::sort(opposite_.begin(), opposite_.end());
    opposite_.erase(std::unique(opposite_.begin(), opposite_.end()), opposite_.end());
    // Example: an interior edge with opposite vertices x and y passes only if the common
    // neighbours are exactly {x, y}. A third common neighbour z would turn into a non-manifold
    // edge.
    return common_ == opposite_;
  }

  // The collapse would leave nothing around the merged vertex, or two of its triangles on the same
  // three vertices (an edge of a tetrahedron): a closed piece would fold shut.
  bool folds_shut(const Collapse& c) const {
    // No triangle around the ends would survive the collapse.
    if (faces_.empty()) return true;
    auto corners_after = [&](uint32_t t) {
      Triangle tri = work_.triangles[t];
      for (uint32_t& v : tri)
        if (v == c.gone) v = c.keep;
      std::sort(tri.begin(), tri.end());
      return tri;
    };
    for (std::size_t i = 0; i < faces_.size(); ++i) {
      // Only triangles on gone are compared, against those on keep. Equal corner sets after
      // renaming mean two triangles would coincide.
      if (corner_of(work_.triangles[faces_[i]], c.gone) == 3) continue;
      const Triangle from_gone = corners_after(faces_[i]);
      for (uint32_t t : faces_)
        if (corner_of(work_.triangles[t], c.keep) < 3 && corners_after(t) == from_gone) return true;
    }
    return false;
  }

  bool normals_hold(const Collapse& c) const {
    for (uint32_t t : faces_) {
      const Triangle& tri = work_.triangles[t];
      const Vec3 before = face_normal(work_, tri);
      Vec3 corners[3];
      for (int k = 0; k < 3; ++k)
        corners[k] = tri[k] == c.keep || tri[k] == c.gone ? c.position : work_.positions[tri[k]];
      const Vec3 after = cross(sub(corners[1], corners[0]), sub(corners[2], corners[0]));
      const double length = norm(after), old_length = norm(before);
      if (!(length > 1e-12)) return false;
      // Rejects a triangle that would turn by more than about 78 degrees (cosine below 0.2). A
      // triangle that was already degenerate skips only this test.
      if (old_length > 0 && dot(before, after) < 0.2 * length * old_length) return false;
    }
    return true;
  }

  bool within_reach(const Collapse& c) const {
    // An infinite reach turns the test off.
    if (!(rules_.reach < std::numeric_limits<double>::infinity())) return true;
    for (const auto* list : {&near_keep_, &near_gone_})
      for (uint32_t w : *list)
        if (distance(work_.positions[w], c.position) > rules_.reach) return false;
    return true;
  }

  void make(const Collapse& c) {
    // Called before positions change, so the callback still sees both vertices' old data.
    if (rules_.merged) rules_.merged(c.keep, c.gone);
    work_.positions[c.keep] = c.position;
    if (work_.coloured())
      for (int channel = 0; channel < 4; ++channel)
        work_.colours[c.keep][channel] = 0.5f * (work_.colours[c.keep][channel] + work_.colours[c.gone][channel]);
    for (uint32_t t : shared_) {
      dead_[t] = 1;
      --alive_;
    }
    // Renames gone in every triangle on its list, dead ones included. keep's list is not extended,
    // which is why touched_ then blocks both ends.
    for (uint32_t i = around_.start[c.gone]; i < around_.start[c.gone + 1]; ++i) {
      Triangle& tri = work_.triangles[around_.faces[i]];
      for (uint32_t& v : tri)
        if (v == c.gone) v = c.keep;
    }
    touched_[c.keep] = touched_[c.gone] = 1;
  }

  Work& work_;
  const CollapseRules& rules_;
  Around around_;
  std::vector<uint8_t> dead_, touched_;
  std::size_t alive_;
  // Scratch lists of the collapse being tried.
  std::vector<uint32_t> faces_, shared_, near_keep_, near_gone_, common_, opposite_;
};

}  // namespace

// Stops once the target is reached, but finish always runs so dead triangles are removed.
std::size_t collapse_pass(Work& work, std::span<const Collapse> order, const CollapseRules& rules) {
  Pass pass(work, rules);
  std::size_t made = 0;
  for (const Collapse& c : order) {
    if (pass.done()) break;
    if (pass.attempt(c)) ++made;
  }
  pass.finish();
  return made;
}

// Positions and colours are copied whole, so vertex numbers stay valid.
Work without_repeated_corners(const Work& work) {
  Work out;
  out.positions = work.positions;
  out.colours = work.colours;
  out.triangles.reserve(work.triangle_count());
  for (const Triangle& t : work.triangles)
    if (!repeats(t)) out.triangles.push_back(t);
  return out;
}

}  // namespace vt
