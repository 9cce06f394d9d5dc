// Settling the moves: folded triangles get their corners' moves halved (six times, then dropped),
// and faces that would cross another face drop the moves of every face around them. Faces are
// found through a uniform grid of their swept boxes, built once; after each round only faces
// with a changed corner are tested again.
#include <algorithm>
#include <cmath>

#include "base/pool.h"
#include "refine/refine.h"

namespace vt {

namespace {

using V3 = std::array<double, 3>;

// Halving rounds allowed before a still-folded corner's move is set to zero; e.g. 64 becomes 32,
// 16, 8, 4, 2, 1, and it is zeroed if the face is still folded in round 6.
constexpr int kHalvings = 6;
// A face counts as folded when its moved normal's dot with its old normal is at most 5% of the old
// normal's squared length, so both turned-over and nearly collapsed faces count.
constexpr double kFold = 0.05;
// Corner distance from the reference plane, relative to that plane normal's length, below which
// two faces are handled as coplanar.
constexpr double kFlat = 0.001;
// Segments this close to parallel with the triangle plane never count as hits; that includes
// coplanar ones, which in_one_plane handles instead.
constexpr double kDeterminant = 1e-15;

V3 sub(const V3& a, const V3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
V3 cross(const V3& a, const V3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const V3& a, const V3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Closed boxes: boxes that only touch still overlap.
struct Box {
  V3 low, high;
  bool overlaps(const Box& o) const {
    for (int a = 0; a < 3; ++a)
      if (low[a] > o.high[a] || o.low[a] > high[a]) return false;
    return true;
  }
};

// Whether the segment p-q passes through the triangle (a, b, c).
bool segment_hits(const V3& p, const V3& q, const V3& a, const V3& b, const V3& c) {
  // Solves p + t·dir = a + u·e1 + v·e2; a hit needs u, v and u + v within [0, 1] and t within [0,
  // 1], so only the segment between p and q counts.
  const V3 dir = sub(q, p), e1 = sub(b, a), e2 = sub(c, a);
  const V3 h = cross(dir, e2);
  const double det = dot(e1, h);
  if (std::fabs(det) < kDeterminant) return false;
  const V3 s = sub(p, a);
  const double u = dot(s, h) / det;
  if (u < 0 || u > 1) return false;
  const V3 qv = cross(s, e1);
  const double v = dot(dir, qv) / det;
  if (v < 0 || u + v > 1) return false;
  const double t = dot(e2, qv) / det;
  return t >= 0 && t <= 1;
}

using P2 = std::array<double, 2>;

// Twice the signed area of (a, b, c), positive when c lies left of a→b.
double orient(const P2& a, const P2& b, const P2& c) {
  return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
}

// Triangles in one plane, seen on the coordinate plane that drops the normal's largest component:
// they cross when an edge of one properly crosses an edge of the other, or a corner of one that
// is not a corner of the other lies strictly inside it.
bool in_one_plane(const std::array<V3, 3>& a, const std::array<V3, 3>& b, const V3& normal,
                  const std::array<bool, 3>& a_shared, const std::array<bool, 3>& b_shared) {
  // Dropping the normal's largest axis keeps the projected triangles from collapsing to lines.
  int drop = 0;
  for (int k = 1; k < 3; ++k)
    if (std::fabs(normal[k]) > std::fabs(normal[drop])) drop = k;
  const int x = (drop + 1) % 3, y = (drop + 2) % 3;
  std::array<P2, 3> p, q;
  for (int i = 0; i < 3; ++i) p[i] = {a[i][x], a[i][y]}, q[i] = {b[i][x], b[i][y]};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const P2 &p0 = p[i], &p1 = p[(i + 1) % 3], &q0 = q[j], &q1 = q[(j + 1) % 3];
      const double d1 = orient(p0, p1, q0), d2 = orient(p0, p1, q1), d3 = orient(q0, q1, p0), d4 = orient(q0, q1, p1);
      // Only strict sign changes count, so edges that merely touch, share an endpoint or lie
      // collinear never cross.
      if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
    }
  // Either winding counts, because the projection may flip the triangle's orientation.
  auto strictly_inside = [](const P2& pt, const std::array<P2, 3>& t) {
    const double s0 = orient(t[0], t[1], pt), s1 = orient(t[1], t[2], pt), s2 = orient(t[2], t[0], pt);
    return (s0 > 0 && s1 > 0 && s2 > 0) || (s0 < 0 && s1 < 0 && s2 < 0);
  };
  for (int i = 0; i < 3; ++i) {
    // A shared corner lies on the other triangle's boundary, so it is not tested.
    if (!a_shared[i] && strictly_inside(p[i], q)) return true;
    if (!b_shared[i] && strictly_inside(q[i], p)) return true;
  }
  return false;
}

bool faces_cross(const std::array<V3, 3>& a, const std::array<V3, 3>& b, const uint32_t* ia, const uint32_t* ib) {
  std::array<bool, 3> a_shared{}, b_shared{};
  int shared = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (ia[i] == ib[j]) a_shared[i] = b_shared[j] = true, ++shared;
  // Faces sharing an edge, or repeating the same corners, are never reported as crossing.
  if (shared >= 2) return false;
  const V3 na = cross(sub(a[1], a[0]), sub(a[2], a[0])), nb = cross(sub(b[1], b[0]), sub(b[2], b[0]));
  // The larger face's normal serves as the reference plane, since a tiny face's normal is poorly
  // determined.
  const bool a_larger = dot(na, na) >= dot(nb, nb);
  const V3& n = a_larger ? na : nb;
  const V3& origin = a_larger ? a[0] : b[0];
  const double length = std::sqrt(dot(n, n));
  // Both faces are flat when every corner's distance to the reference plane is at most kFlat times
  // that normal's length; if both faces are degenerate the length is 0 and the 3D segment tests
  // run instead.
  bool flat = length > 0;
  for (int i = 0; i < 3 && flat; ++i)
    flat = std::fabs(dot(n, sub(a[i], origin))) / length <= kFlat * length &&
           std::fabs(dot(n, sub(b[i], origin))) / length <= kFlat * length;
  if (flat) return in_one_plane(a, b, n, a_shared, b_shared);
  // With no shared corner the faces cross exactly when an edge of either passes through the other.
  if (shared == 0) {
    for (int i = 0; i < 3; ++i) {
      if (segment_hits(a[i], a[(i + 1) % 3], b[0], b[1], b[2])) return true;
      if (segment_hits(b[i], b[(i + 1) % 3], a[0], a[1], a[2])) return true;
    }
    return false;
  }
  // One shared corner: the edge opposite it in either triangle.
  for (int i = 0; i < 3; ++i) {
    // Edges from the shared corner would always hit the other face at that corner, so only the
    // opposite edge is tested.
    if (a_shared[i] && segment_hits(a[(i + 1) % 3], a[(i + 2) % 3], b[0], b[1], b[2])) return true;
    if (b_shared[i] && segment_hits(b[(i + 1) % 3], b[(i + 2) % 3], a[0], a[1], a[2])) return true;
  }
  return false;
}

// Cell c's faces are stored contiguously, with first holding each cell's start offset and one
// extra entry at the end.
struct FaceGrid {
  V3 origin{0, 0, 0};
  double side = 1;
  std::array<long, 3> dims{1, 1, 1};
  std::vector<uint32_t> first, faces;  // faces of cell c: faces[first[c] ... first[c + 1])

  std::array<long, 3> cell(const V3& p) const {
    std::array<long, 3> c{};
    // Points outside the grid are clamped into its border cells.
    for (int a = 0; a < 3; ++a) c[a] = std::clamp(long(std::floor((p[a] - origin[a]) / side)), 0L, dims[a] - 1);
    return c;
  }
  // x varies fastest, then y, then z.
  std::size_t index(long i, long j, long k) const { return (std::size_t(k) * dims[1] + j) * dims[0] + i; }
};

// Needs at least one box; settle returns before calling it when there are no faces.
FaceGrid grid_of(const std::vector<Box>& boxes) {
  FaceGrid grid;
  V3 low{1e300, 1e300, 1e300}, high{-1e300, -1e300, -1e300};
  double largest_sides = 0;
  for (const Box& b : boxes) {
    double largest = 0;
    for (int a = 0; a < 3; ++a) {
      low[a] = std::min(low[a], b.low[a]), high[a] = std::max(high[a], b.high[a]);
      largest = std::max(largest, b.high[a] - b.low[a]);
    }
    largest_sides += largest;
  }
  double extent = 0;
  for (int a = 0; a < 3; ++a) extent = std::max(extent, high[a] - low[a]);
  // The cell side is twice the mean of each box's largest extent, but at least 1/128 of the
  // overall extent (so at most 129 cells per axis) and at least 1e-6.
  grid.side = std::max({2 * largest_sides / double(boxes.size()), extent / 128, 1e-6});
  grid.origin = low;
  // The +1 makes room for the upper bound, which lands exactly on the last cell.
  for (int a = 0; a < 3; ++a) grid.dims[a] = long(std::floor((high[a] - low[a]) / grid.side)) + 1;
  const std::size_t cells = std::size_t(grid.dims[0]) * grid.dims[1] * grid.dims[2];
  // Counts are stored one cell later, so the prefix sum that follows makes count[c] the start of
  // cell c.
  std::vector<uint32_t> count(cells + 1, 0);
  auto each_cell = [&](const Box& b, auto&& visit) {
    const auto c0 = grid.cell(b.low), c1 = grid.cell(b.high);
    for (long k = c0[2]; k <= c1[2]; ++k)
      for (long j = c0[1]; j <= c1[1]; ++j)
        for (long i = c0[0]; i <= c1[0]; ++i) visit(grid.index(i, j, k));
  };
  // Each face is listed in every cell its box spans.
  for (const Box& b : boxes) each_cell(b, [&](std::size_t c) { ++count[c + 1]; });
  for (std::size_t c = 0; c < cells; ++c) count[c + 1] += count[c];
  // first keeps the starts; count is then used as a write cursor per cell.
  grid.first = count;
  grid.faces.resize(count[cells]);
  for (uint32_t f = 0; f < boxes.size(); ++f) each_cell(boxes[f], [&](std::size_t c) { grid.faces[count[c]++] = f; });
  return grid;
}

// Boxes sweep each face from its old position to its position under the offsets given at entry;
// offsets afterwards only halve or become zero, so every later moved face stays inside its box and
// the grid built once stays valid.
struct Settler {
  const Mesh& mesh;
  std::vector<double>& offsets;
  const std::function<bool(std::size_t, double)>& blocked;
  std::vector<Box> boxes;
  FaceGrid grid;
  // Per-vertex flag: the offset changed since the last crossing test, and only faces with such a
  // corner are tested again.
  std::vector<uint8_t> changed;

  V3 old_at(uint32_t v) const { return {mesh.positions[3 * v], mesh.positions[3 * v + 1], mesh.positions[3 * v + 2]}; }
  V3 moved_at(uint32_t v) const {
    // Computed in float, the same way to_edge finally applies the move, so the tests see the
    // positions that will result.
    const float t = float(offsets[v]);
    return {double(mesh.positions[3 * v] + t * mesh.normals[3 * v]),
            double(mesh.positions[3 * v + 1] + t * mesh.normals[3 * v + 1]),
            double(mesh.positions[3 * v + 2] + t * mesh.normals[3 * v + 2])};
  }
  const uint32_t* corners(std::size_t f) const { return &mesh.indices[3 * f]; }
  bool moves(std::size_t f) const {
    const uint32_t* c = corners(f);
    return offsets[c[0]] != 0 || offsets[c[1]] != 0 || offsets[c[2]] != 0;
  }
  bool touched(std::size_t f) const {
    const uint32_t* c = corners(f);
    return changed[c[0]] || changed[c[1]] || changed[c[2]];
  }
  std::array<V3, 3> moved_face(std::size_t f) const {
    const uint32_t* c = corners(f);
    return {moved_at(c[0]), moved_at(c[1]), moved_at(c[2])};
  }

  // Faces whose move turns them over (or nearly), in increasing order.
  std::vector<uint32_t> folded() const {
    const std::size_t faces = mesh.triangle_count();
    // Each chunk collects into its own list and the lists are joined in chunk order, so the result
    // does not depend on how the chunks are scheduled.
    auto bounds = range_bounds(faces, 4096);
    std::vector<std::vector<uint32_t>> found(bounds.size() - 1);
    parallel_chunks(found.size(), [&](std::size_t r) {
      for (std::size_t f = bounds[r]; f < bounds[r + 1]; ++f) {
        if (!moves(f)) continue;
        const uint32_t* c = corners(f);
        const V3 a = old_at(c[0]), b = old_at(c[1]), d = old_at(c[2]);
        const V3 n_old = cross(sub(b, a), sub(d, a));
        const auto m = moved_face(f);
        const V3 n_new = cross(sub(m[1], m[0]), sub(m[2], m[0]));
        // A negative dot means the face turned over.
        if (dot(n_old, n_new) <= kFold * dot(n_old, n_old)) found[r].push_back(uint32_t(f));
      }
    });
    std::vector<uint32_t> out;
    for (auto& list : found) out.insert(out.end(), list.begin(), list.end());
    return out;
  }

  // Faces with a changed corner that cross another face, with the faces they cross.
  std::vector<uint32_t> crossing() const {
    const std::size_t faces = mesh.triangle_count();
    auto bounds = range_bounds(faces, 1024);
    std::vector<std::vector<uint32_t>> found(bounds.size() - 1);
    parallel_chunks(found.size(), [&](std::size_t r) {
      for (std::size_t f = bounds[r]; f < bounds[r + 1]; ++f) {
        if (!touched(f)) continue;
        const auto a = moved_face(f);
        const auto c0 = grid.cell(boxes[f].low), c1 = grid.cell(boxes[f].high);
        for (long k = c0[2]; k <= c1[2]; ++k)
          for (long j = c0[1]; j <= c1[1]; ++j)
            for (long i = c0[0]; i <= c1[0]; ++i) {
              const std::size_t cell = grid.index(i, j, k);
              for (uint32_t n = grid.first[cell]; n < grid.first[cell + 1]; ++n) {
                const uint32_t g = grid.faces[n];
                // When both faces are touched, only the one with the smaller index tests the pair;
                // untouched faces never run the loop themselves, so the touched face always tests
                // them.
                if (g == f || (touched(g) && g < f) || !boxes[f].overlaps(boxes[g])) continue;
                V3 overlap_low;
                for (int ax = 0; ax < 3; ++ax) overlap_low[ax] = std::max(boxes[f].low[ax], boxes[g].low[ax]);
                // Both boxes contain the low corner of their overlap, so testing the pair only in
                // the cell holding that corner tests it exactly once across all shared cells.
                if (grid.index(grid.cell(overlap_low)[0], grid.cell(overlap_low)[1], grid.cell(overlap_low)[2]) != cell)
                  continue;
                if (!faces_cross(a, moved_face(g), corners(f), corners(g))) continue;
                // Both faces of each crossing pair are reported, one after the other.
                found[r].push_back(uint32_t(f));
                found[r].push_back(g);
              }
            }
      }
    });
    std::vector<uint32_t> out;
    for (auto& list : found) out.insert(out.end(), list.begin(), list.end());
    return out;
  }
};

}  // namespace

// Changes offsets in place and returns how many vertices it set to zero; vertices that were zero
// on entry are not counted.
std::size_t settle(const Mesh& mesh, std::vector<double>& offsets,
                   const std::function<bool(std::size_t vertex, double offset)>& blocked) {
  const std::size_t faces = mesh.triangle_count(), vertices = mesh.vertex_count();
  if (faces == 0) return 0;
  Settler s{mesh, offsets, blocked, std::vector<Box>(faces), {}, std::vector<uint8_t>(vertices, 0)};
  // Every moving vertex starts as changed, so the first crossing test covers every moving face.
  for (std::size_t v = 0; v < vertices; ++v) s.changed[v] = offsets[v] != 0;
  parallel_for(faces, 4096, [&](std::size_t begin, std::size_t end) {
    for (std::size_t f = begin; f < end; ++f) {
      Box b{{1e300, 1e300, 1e300}, {-1e300, -1e300, -1e300}};
      for (int k = 0; k < 3; ++k) {
        const uint32_t v = s.corners(f)[k];
        for (const V3& p : {s.old_at(v), s.moved_at(v)})
          for (int a = 0; a < 3; ++a) b.low[a] = std::min(b.low[a], p[a]), b.high[a] = std::max(b.high[a], p[a]);
      }
      s.boxes[f] = b;
    }
  });
  s.grid = grid_of(s.boxes);
  std::vector<uint8_t> reset(vertices, 0);
  // Zeroing moves around crossings can fold other faces, so fold settling and the crossing test
  // alternate until a crossing test finds nothing.
  for (;;) {
    // The round count starts again at each pass, so each pass allows six more halvings.
    for (int round = 0;; ++round) {
      const auto folds = s.folded();
      if (folds.empty()) break;
      std::vector<uint32_t> corners;
      for (uint32_t f : folds) corners.insert(corners.end(), s.corners(f), s.corners(f) + 3);
      std::sort(corners.begin(), corners.end());
      // Removing duplicates makes a corner shared by several folded faces halve once per round.
      corners.erase(std::unique(corners.begin(), corners.end()), corners.end());
      for (uint32_t v : corners) {
        if (offsets[v] == 0) continue;
        if (round < kHalvings) {
          offsets[v] /= 2;
          // The halved move is checked again against foreign voxels and dropped if blocked.
          if (blocked(v, offsets[v])) offsets[v] = 0;
        } else {
          offsets[v] = 0;
        }
        if (offsets[v] == 0) reset[v] = 1;
        s.changed[v] = 1;
      }
    }
    const auto crossings = s.crossing();
    // Cleared before the loop repeats, so the next test covers only faces changed by the zeroing
    // below or by the next fold rounds.
    std::fill(s.changed.begin(), s.changed.end(), 0);
    if (crossings.empty()) break;
    std::vector<uint8_t> marked(vertices, 0);
    for (uint32_t f : crossings)
      for (int k = 0; k < 3; ++k) marked[s.corners(f)[k]] = 1;
    // Every face with a corner in a crossing pair loses all its moves, which takes back the ring
    // of faces around the crossing.
    for (std::size_t f = 0; f < faces; ++f) {
      const uint32_t* c = s.corners(f);
      if (!marked[c[0]] && !marked[c[1]] && !marked[c[2]]) continue;
      for (int k = 0; k < 3; ++k)
        if (offsets[c[k]] != 0) offsets[c[k]] = 0, s.changed[c[k]] = 1, reset[c[k]] = 1;
    }
  }
  return std::size_t(std::count(reset.begin(), reset.end(), 1));
}

}  // namespace vt
