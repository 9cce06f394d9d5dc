// Isotropic remeshing: rounds of long-edge splits, short-edge collapses, valence-improving flips,
// tangential relaxation and projection back onto the input surface.
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "base/pool.h"
#include "meshops/collapse.h"
#include "meshops/edges.h"
#include "meshops/geometry.h"

namespace vt {

using namespace geo;

namespace {

// Number of vertices per parallel_for chunk.
constexpr std::size_t kGrain = 2048;

Colour average(const Work& work, uint32_t a, uint32_t b) {
  // The white returned for an uncoloured work is not stored, since add_vertex keeps colours only
  // for coloured works.
  if (!work.coloured()) return {255, 255, 255, 255};
  Colour mix;
  for (int channel = 0; channel < 4; ++channel) mix[channel] = 0.5f * (work.colours[a][channel] + work.colours[b][channel]);
  return mix;
}

// The triangles of one triangle whose edges k (from corner k) are split at mid[k] (or kBorderEdge).
void divide(const Triangle& t, const std::array<uint32_t, 3>& mid, const Work& work, std::vector<Triangle>& out) {
  // kBorderEdge in `mid` marks an edge that is not split.
  const int splits = (mid[0] != kBorderEdge) + (mid[1] != kBorderEdge) + (mid[2] != kBorderEdge);
  if (splits == 0) {
    out.push_back(t);
  } else if (splits == 1) {
    const int k = mid[0] != kBorderEdge ? 0 : mid[1] != kBorderEdge ? 1 : 2;
    const uint32_t a = t[k], b = t[(k + 1) % 3], c = t[(k + 2) % 3], m = mid[k];
    // Both halves keep the corner order a, b, c, so orientation is preserved.
    out.push_back({a, m, c});
    out.push_back({m, b, c});
  } else if (splits == 2) {
    const int whole = mid[0] == kBorderEdge ? 0 : mid[1] == kBorderEdge ? 1 : 2;  // the unsplit edge
    // Corners renamed so that the unsplit edge runs c -> a and the split ones a -> b -> c.
    const uint32_t c = t[whole], a = t[(whole + 1) % 3], b = t[(whole + 2) % 3];
    const uint32_t mab = mid[(whole + 1) % 3], mbc = mid[(whole + 2) % 3];
    // The corner triangle at b. The quadrilateral a, mab, mbc, c left over is cut along its
    // shorter diagonal.
    out.push_back({mab, b, mbc});
    if (distance(work.positions[a], work.positions[mbc]) <= distance(work.positions[mab], work.positions[c])) {
      out.push_back({a, mab, mbc});
      out.push_back({a, mbc, c});
    } else {
      out.push_back({a, mab, c});
      out.push_back({mab, mbc, c});
    }
  } else {
    // Three corner triangles and the centre one, all in the original orientation.
    out.push_back({t[0], mid[0], mid[2]});
    out.push_back({mid[0], t[1], mid[1]});
    out.push_back({mid[2], mid[1], t[2]});
    out.push_back({mid[0], mid[1], mid[2]});
  }
}

void split_long_edges(Work& work, double longest, bool keep_border) {
  const EdgeTable table = edge_table(work);
  std::vector<uint32_t> middle(table.size(), kBorderEdge);
  // Each midpoint is made once per vertex pair, so both triangles on an edge share it and no crack
  // opens.
  for (uint32_t pair = 0; pair < table.size(); ++pair) {
    const auto [a, b] = table.ends[pair];
    if (keep_border && table.uses(pair) == 1) continue;
    if (distance(work.positions[a], work.positions[b]) > longest)
      middle[pair] = work.add_vertex(midpoint(work.positions[a], work.positions[b]), average(work, a, b));
  }
  std::vector<Triangle> divided;
  divided.reserve(work.triangle_count() * 2);
  for (std::size_t t = 0; t < work.triangle_count(); ++t) {
    std::array<uint32_t, 3> mid;
    for (int k = 0; k < 3; ++k) {
      // An edge with no pair entry in the table stays whole.
      const uint32_t pair = table.of[3 * t + k];
      mid[k] = pair == kBorderEdge ? kBorderEdge : middle[pair];
    }
    divide(work.triangles[t], mid, work, divided);
  }
  work.triangles = std::move(divided);
}

void collapse_short_edges(Work& work, double shortest, double longest, bool keep_border) {
  const EdgeTable table = edge_table(work);
  const std::vector<uint8_t> on_border = border(work, twins(work));
  std::vector<std::pair<double, uint32_t>> short_pairs;
  for (uint32_t pair = 0; pair < table.size(); ++pair) {
    const auto [a, b] = table.ends[pair];
    const uint32_t uses = table.uses(pair);
    // Skipped: edges of more than two triangles, border edges under keep_border, and interior
    // edges whose two ends both lie on a border.
    if (uses > 2 || (uses == 1 && keep_border) || (uses == 2 && on_border[a] && on_border[b])) continue;
    const double length = distance(work.positions[a], work.positions[b]);
    if (length < shortest) short_pairs.push_back({length, pair});
  }
  // Sorting by length, then by pair number, makes the collapse order deterministic, shortest
  // first.
  std::sort(short_pairs.begin(), short_pairs.end());
  std::vector<Collapse> order;
  order.reserve(short_pairs.size());
  for (const auto& [length, pair] : short_pairs) {
    const auto [a, b] = table.ends[pair];
    const bool border_edge = table.uses(pair) == 1;
    // An interior edge with exactly one border end collapses onto the border vertex in place, so
    // the border does not move. Every other edge collapses to its midpoint.
    if (!border_edge && on_border[a] != on_border[b]) {
      const uint32_t keep = on_border[a] ? a : b;  // the border vertex stays where it is
      order.push_back({keep, keep == a ? b : a, work.positions[keep]});
    } else {
      order.push_back({a, b, midpoint(work.positions[a], work.positions[b])});
    }
  }
  CollapseRules rules;
  // The split threshold is passed on as `reach`.
  rules.reach = longest;
  collapse_pass(work, order, rules);
}

// Valence-improving flips of interior edges, in edge order, one pass.
class Flipper {
 public:
  explicit Flipper(Work& work)
      : work_(work), table_(edge_table(work)), near_(neighbours(work)), on_border_(border(work, twins(work))),
        valence_(work.vertex_count()) {
    // Valences come from the neighbour lists at the start of the pass and are updated by hand
    // after each flip.
    for (uint32_t v = 0; v < work.vertex_count(); ++v) valence_[v] = int(near_.of(v).size());
  }

  void run() {
    for (uint32_t pair = 0; pair < table_.size(); ++pair)
      if (table_.uses(pair) == 2) try_flip(pair);
  }

 private:
  // Order-free key for a vertex pair: key(5, 2) = 2 << 32 | 5.
  static uint64_t key(uint32_t a, uint32_t b) { return uint64_t(std::min(a, b)) << 32 | std::max(a, b); }

  // The neighbour lists are a snapshot, so edges added or removed by earlier flips in this pass
  // are tracked in the two sets.
  bool joined(uint32_t a, uint32_t b) const {
    if (added_.count(key(a, b))) return true;
    const auto list = near_.of(a);
    return std::binary_search(list.begin(), list.end(), b) && !removed_.count(key(a, b));
  }

  // Target valence is 6 inside and 4 on a border. Valence 7 inside deviates by 1.
  int deviation(uint32_t v, int change) const { return std::abs(valence_[v] + change - (on_border_[v] ? 4 : 6)); }

  void try_flip(uint32_t pair) {
    const auto [a0, b0] = table_.ends[pair];
    const uint32_t* members = table_.members.data() + table_.member_start[pair];
    // Member entries are edge numbers 3t + k, so dividing by 3 gives the triangle. run only calls
    // this for pairs used twice.
    const uint32_t t1 = members[0] / 3, t2 = members[1] / 3;
    Triangle& first = work_.triangles[t1];
    Triangle& second = work_.triangles[t2];
    if (t1 == t2 || corner_of(first, a0) == 3 || corner_of(first, b0) == 3 || corner_of(second, a0) == 3 ||
        corner_of(second, b0) == 3)
      return;  // an earlier flip changed these triangles
    // In `first` the edge runs a -> b with c opposite; in `second` it must run b -> a with d opposite.
    const int k = corner_of(first, a0);
    const bool forward = first[(k + 1) % 3] == b0;
    const uint32_t a = forward ? a0 : b0, b = forward ? b0 : a0;
    // Corner indices sum to 0 + 1 + 2 = 3, so this gives the third corner.
    const uint32_t c = first[3 - corner_of(first, a) - corner_of(first, b)];
    const int j = corner_of(second, b);
    if (second[(j + 1) % 3] != a) return;  // the two triangles disagree in orientation
    const uint32_t d = second[3 - corner_of(second, a) - corner_of(second, b)];
    // Refused: c equal to d, a or b ending below valence 3, or c and d already joined, which would
    // duplicate an edge.
    if (c == d || valence_[a] < 4 || valence_[b] < 4 || joined(c, d)) return;
    const int before = deviation(a, 0) + deviation(b, 0) + deviation(c, 0) + deviation(d, 0);
    // Example: a and b interior with valence 7, c and d with valence 5. Before is 4, after is 0,
    // so the flip is taken.
    const int after = deviation(a, -1) + deviation(b, -1) + deviation(c, 1) + deviation(d, 1);
    if (after >= before) return;
    // Both new triangles keep the winding of the pair, where the edge ran a -> b in `first`.
    const Triangle new_first{a, d, c}, new_second{d, b, c};
    const Vec3 old1 = unit(face_normal(work_, first)), old2 = unit(face_normal(work_, second));
    for (const Triangle& t : {new_first, new_second}) {
      const Vec3 n = face_normal(work_, t);
      // The negated test also rejects NaN normals, and near-degenerate triangles are refused.
      if (!(norm(n) > 1e-12)) return;
      const Vec3 u = unit(n);
      // Each new normal must lie within about 72.5 degrees (dot above 0.3) of both old ones, which
      // keeps the flip from folding the surface.
      if (!(dot(u, old1) > 0.3 && dot(u, old2) > 0.3)) return;
    }
    first = new_first;
    second = new_second;
    --valence_[a], --valence_[b], ++valence_[c], ++valence_[d];
    removed_.insert(key(a, b));
    added_.erase(key(a, b));
    added_.insert(key(c, d));
    removed_.erase(key(c, d));
  }

  Work& work_;
  EdgeTable table_;
  Neighbours near_;
  std::vector<uint8_t> on_border_;
  std::vector<int> valence_;
  std::unordered_set<uint64_t> added_, removed_;
};

// Per vertex, its neighbours along border edges (two for a vertex on one simple border).
std::vector<std::vector<uint32_t>> border_neighbours(const Work& work, const std::vector<uint32_t>& twin) {
  std::vector<std::vector<uint32_t>> along(work.vertex_count());
  for (uint32_t e = 0; e < twin.size(); ++e) {
    // Only border edges count here; non-manifold edges are left out.
    if (twin[e] != kBorderEdge) continue;
    const Triangle& t = work.triangles[e / 3];
    const uint32_t a = t[e % 3], b = t[(e % 3 + 1) % 3];
    along[a].push_back(b);
    along[b].push_back(a);
  }
  return along;
}

// Interior vertices move to the mean of their neighbours within their tangent plane; without
// `keep_border`, a border vertex moves halfway towards the midpoint of its two border neighbours.
// Vertices on non-manifold edges stay.
void relax(Work& work, bool keep_border) {
  const std::vector<uint32_t> twin = twins(work);
  std::vector<uint8_t> fixed(work.vertex_count(), 0);
  // Ends of border and non-manifold edges are held fixed. Without keep_border, only those with
  // exactly two border neighbours then move along the border.
  for (uint32_t e = 0; e < twin.size(); ++e)
    if (!has_twin(twin[e]))
      for (int k : {0, 1}) fixed[work.triangles[e / 3][(e % 3 + k) % 3]] = 1;
  // Under keep_border, `along` is empty, but the fixed branch tests keep_border first, so it is
  // never indexed.
  const auto along = keep_border ? std::vector<std::vector<uint32_t>>() : border_neighbours(work, twin);
  const Neighbours near = neighbours(work);
  const std::vector<Vec3> normals = vertex_normals(work);
  // New positions are read from the old ones and written to a copy, so the result does not depend
  // on thread count or order.
  std::vector<Vec3> moved = work.positions;
  parallel_for(work.vertex_count(), kGrain, [&](std::size_t begin, std::size_t end) {
    for (std::size_t v = begin; v < end; ++v) {
      const Vec3& p = work.positions[v];
      if (fixed[v]) {
        if (!keep_border && along[v].size() == 2)
          moved[v] = midpoint(p, midpoint(work.positions[along[v][0]], work.positions[along[v][1]]));
        continue;
      }
      const auto list = near.of(uint32_t(v));
      // A vertex with no neighbours stays put.
      if (list.empty()) continue;
      Vec3 mean{0, 0, 0};
      for (uint32_t w : list) mean = add(mean, work.positions[w]);
      const Vec3 step = sub(scale(mean, 1.0 / double(list.size())), p);
      // The normal component of the step is removed, so the vertex slides within its tangent
      // plane.
      moved[v] = add(p, sub(step, scale(normals[v], dot(step, normals[v]))));
    }
  });
  work.positions = std::move(moved);
}

// Every vertex (every interior one with `keep_border`) onto its closest point of the input.
void project(Work& work, const Snap& input, bool keep_border) {
  // Without keep_border, every vertex is projected.
  const std::vector<uint8_t> on_border = keep_border ? border(work, twins(work)) : std::vector<uint8_t>(work.vertex_count(), 0);
  parallel_for(work.vertex_count(), kGrain, [&](std::size_t begin, std::size_t end) {
    for (std::size_t v = begin; v < end; ++v) {
      if (on_border[v]) continue;
      const auto hit = input.closest(work.positions[v]);
      // With no hit or a non-finite point, the vertex keeps its position.
      if (hit && finite(hit->point)) work.positions[v] = hit->point;
    }
  });
}

}  // namespace

Work remesh(const Work& input, bool keep_border, double target) {
  Work work = without_repeated_corners(input);
  // A non-positive, NaN or infinite target falls back to the mean edge length.
  const double length = target > 0 && std::isfinite(target) ? target : mean_edge(work);
  // The negated test also catches a NaN length. This returns the untouched input, not the cleaned
  // copy.
  if (!(length > 0) || work.triangles.empty()) return input;
  // Built once from the cleaned work before any round, so every projection targets the starting
  // surface.
  const Snap surface(work);
  for (int round = 0; round < 3; ++round) {
    // With length 1 mm, edges above 1.333 mm split and edges below 0.8 mm collapse.
    split_long_edges(work, 4.0 / 3 * length, keep_border);
    collapse_short_edges(work, 4.0 / 5 * length, 4.0 / 3 * length, keep_border);
    Flipper(work).run();
    relax(work, keep_border);
    project(work, surface, keep_border);
  }
  // Drops the vertices that collapses left unused and renumbers the rest.
  return work.compacted();
}

}  // namespace vt
