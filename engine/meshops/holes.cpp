// Hole filling: a patch ear-clipped in the loop's plane, refined to the border's edge scale with
// Delaunay flips, then shaped by heights along the plane's normal (harmonic, biharmonic, or
// biharmonic with a dome); and caps, the bare ear-clipped patches of every border loop.
#include <Eigen/Sparse>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>
#include <unordered_set>

#include "meshops/geometry.h"

namespace vt {

using namespace geo;

namespace {

using Point = std::array<double, 2>;
using SparseMatrix = Eigen::SparseMatrix<double>;

uint64_t key(uint32_t a, uint32_t b) { return uint64_t(std::min(a, b)) << 32 | std::max(a, b); }

// The loop's plane: its mean point, a unit normal about which the loop turns counter-clockwise,
// and two in-plane axes.
struct Plane {
  Vec3 origin{0, 0, 0}, normal{0, 0, 1}, u{1, 0, 0}, v{0, 1, 0};
  Point project(const Vec3& p) const { return {dot(sub(p, origin), u), dot(sub(p, origin), v)}; }
  double height(const Vec3& p) const { return dot(sub(p, origin), normal); }
  Vec3 place(const Point& q, double h) const { return add(origin, add(add(scale(u, q[0]), scale(v, q[1])), scale(normal, h))); }
};

Plane plane_of(const Work& work, std::span<const uint32_t> loop) {
  Plane plane;
  for (uint32_t v : loop) plane.origin = add(plane.origin, work.positions[v]);
  plane.origin = scale(plane.origin, 1.0 / double(loop.size()));
  Vec3 turning{0, 0, 0};  // Newell's sum
  for (std::size_t i = 0; i < loop.size(); ++i)
    turning = add(turning, cross(sub(work.positions[loop[i]], plane.origin),
                                 sub(work.positions[loop[(i + 1) % loop.size()]], plane.origin)));
  const Vec3 normal = unit(turning);
  if (norm(normal) > 0) plane.normal = normal;
  const Vec3 helper = std::abs(plane.normal[0]) < 0.9 ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
  plane.u = unit(cross(plane.normal, helper));
  plane.v = cross(plane.normal, plane.u);
  return plane;
}

// The triangles around each vertex of a mesh being filled: those it had (compressed rows) and the
// patch triangles added since, which only ever grow the triangle list.
class Surroundings {
 public:
  explicit Surroundings(const Work& work) : base_vertices_(work.vertex_count()), start_(work.vertex_count() + 1, 0) {
    for (const Triangle& t : work.triangles)
      for (uint32_t v : t) ++start_[v + 1];
    for (std::size_t v = 0; v < base_vertices_; ++v) start_[v + 1] += start_[v];
    faces_.resize(start_.back());
    std::vector<uint32_t> fill(start_.begin(), start_.end() - 1);
    for (uint32_t t = 0; t < work.triangles.size(); ++t)
      for (uint32_t v : work.triangles[t]) faces_[fill[v]++] = t;
  }

  void added(const Work& work, std::size_t first_new) {
    for (std::size_t t = first_new; t < work.triangle_count(); ++t)
      for (uint32_t v : work.triangles[t])
        if (v < base_vertices_) extra_[v].push_back(uint32_t(t));
  }

  template <class Visit>
  void each_triangle(uint32_t v, Visit&& visit) const {
    for (uint32_t i = start_[v]; i < start_[v + 1]; ++i) visit(faces_[i]);
    const auto found = extra_.find(v);
    if (found != extra_.end())
      for (uint32_t t : found->second) visit(t);
  }

 private:
  std::size_t base_vertices_;
  std::vector<uint32_t> start_, faces_;
  std::unordered_map<uint32_t, std::vector<uint32_t>> extra_;
};

// Diagonals between loop vertices that the mesh already has would join an edge three times.
std::unordered_set<uint64_t> edges_among(const Work& work, const Surroundings& around, std::span<const uint32_t> loop) {
  std::unordered_set<uint32_t> on_loop(loop.begin(), loop.end());
  std::unordered_set<uint64_t> edges;
  for (uint32_t v : loop)
    around.each_triangle(v, [&](uint32_t t) {
      const Triangle& tri = work.triangles[t];
      for (int k = 0; k < 3; ++k)
        if (on_loop.count(tri[k]) && on_loop.count(tri[(k + 1) % 3])) edges.insert(key(tri[k], tri[(k + 1) % 3]));
    });
  return edges;
}

// The ear-clipped loop in local numbers (loop positions), counter-clockwise about the plane normal;
// none when every way on would duplicate an edge the mesh has.
std::optional<std::vector<Triangle>> clipped(const Work& work, std::span<const uint32_t> loop, const Plane& plane,
                                             const std::unordered_set<uint64_t>& existing) {
  std::vector<Point> polygon;
  for (uint32_t v : loop) polygon.push_back(plane.project(work.positions[v]));
  return ear_clip(polygon, [&](uint32_t i, uint32_t j) { return !existing.count(key(loop[i], loop[j])); });
}

// The patch while it is refined: local vertices (the loop's first), their plane coordinates,
// provisional positions and edge scales, and counter-clockwise triangles.
struct Patch {
  std::size_t loop_size = 0;
  std::vector<Point> plane;
  std::vector<Vec3> position;
  std::vector<double> scale;
  std::vector<Triangle> triangles;

  uint32_t add(const Point& q, const Vec3& p, double s) {
    plane.push_back(q);
    position.push_back(p);
    scale.push_back(s);
    return uint32_t(plane.size() - 1);
  }
};

double turn(const Point& a, const Point& b, const Point& c) {
  return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
}

// Whether d lies inside the circle through the counter-clockwise a, b, c.
bool in_circle(const Point& a, const Point& b, const Point& c, const Point& d) {
  const double ax = a[0] - d[0], ay = a[1] - d[1], bx = b[0] - d[0], by = b[1] - d[1], cx = c[0] - d[0], cy = c[1] - d[1];
  const double det = (ax * ax + ay * ay) * (bx * cy - cx * by) - (bx * bx + by * by) * (ax * cy - cx * ay) +
                     (cx * cx + cy * cy) * (ax * by - bx * ay);
  return det > 1e-12 * (ax * ax + ay * ay + bx * bx + by * by + cx * cx + cy * cy);
}

// Splits every triangle whose corners all lie farther than their edge scale (divided by sqrt 2)
// from its centroid; answers whether any split.
bool split_round(Patch& patch) {
  bool split = false;
  const std::size_t count = patch.triangles.size();
  for (std::size_t t = 0; t < count; ++t) {
    const Triangle tri = patch.triangles[t];
    const Vec3 centre = scale(geo::add(geo::add(patch.position[tri[0]], patch.position[tri[1]]), patch.position[tri[2]]), 1.0 / 3);
    const double s = (patch.scale[tri[0]] + patch.scale[tri[1]] + patch.scale[tri[2]]) / 3;
    bool coarse = true;
    for (uint32_t corner : tri) {
      const double reach = std::sqrt(2.0) * distance(centre, patch.position[corner]);
      coarse = coarse && reach > patch.scale[corner] && reach > s;
    }
    if (!coarse) continue;
    const Point q{(patch.plane[tri[0]][0] + patch.plane[tri[1]][0] + patch.plane[tri[2]][0]) / 3,
                  (patch.plane[tri[0]][1] + patch.plane[tri[1]][1] + patch.plane[tri[2]][1]) / 3};
    const uint32_t m = patch.add(q, centre, s);
    patch.triangles[t] = {tri[0], tri[1], m};
    patch.triangles.push_back({tri[1], tri[2], m});
    patch.triangles.push_back({tri[2], tri[0], m});
    split = true;
  }
  return split;
}

// The patch's half-edges (3t + k) sorted by the vertex pair they join.
std::vector<std::pair<uint64_t, uint32_t>> sorted_half_edges(const Patch& patch) {
  std::vector<std::pair<uint64_t, uint32_t>> halves;
  halves.reserve(3 * patch.triangles.size());
  for (uint32_t t = 0; t < patch.triangles.size(); ++t)
    for (uint32_t k = 0; k < 3; ++k) halves.push_back({key(patch.triangles[t][k], patch.triangles[t][(k + 1) % 3]), 3 * t + k});
  std::sort(halves.begin(), halves.end());
  return halves;
}

// Sweeps of flips towards the Delaunay condition in the plane, over the patch's inner edges; each
// triangle flips at most once per sweep, and a refinement round makes at most 8 sweeps.
void delaunay(Patch& patch, const std::unordered_set<uint64_t>& existing, std::span<const uint32_t> loop) {
  for (int sweep = 0; sweep < 8; ++sweep) {
    const auto halves = sorted_half_edges(patch);
    auto joined = [&](uint32_t a, uint32_t b) {
      const auto found = std::lower_bound(halves.begin(), halves.end(), std::make_pair(key(a, b), 0u));
      return found != halves.end() && found->first == key(a, b);
    };
    std::unordered_set<uint64_t> made;  // edges made by this sweep's flips
    std::vector<uint8_t> changed(patch.triangles.size(), 0);
    bool flipped = false;
    for (std::size_t i = 0; i + 1 < halves.size(); ++i) {
      if (halves[i].first != halves[i + 1].first || (i + 2 < halves.size() && halves[i + 2].first == halves[i].first)) continue;
      const uint32_t one = halves[i].second, other = halves[i + 1].second;
      if (changed[one / 3] || changed[other / 3]) continue;
      Triangle& first = patch.triangles[one / 3];
      Triangle& second = patch.triangles[other / 3];
      const uint32_t a = first[one % 3], b = first[(one % 3 + 1) % 3], c = first[(one % 3 + 2) % 3];
      const uint32_t d = second[(other % 3 + 2) % 3];
      if (second[other % 3] != b || c == d) continue;
      const auto& q = patch.plane;
      if (!(turn(q[a], q[b], q[c]) > 0 && turn(q[b], q[a], q[d]) > 0 && in_circle(q[a], q[b], q[c], q[d]))) continue;
      if (!(turn(q[a], q[d], q[c]) > 0 && turn(q[d], q[b], q[c]) > 0)) continue;
      if (joined(c, d) || made.count(key(c, d))) continue;
      if (c < patch.loop_size && d < patch.loop_size && existing.count(key(loop[c], loop[d]))) continue;
      first = {a, d, c};
      second = {d, b, c};
      changed[one / 3] = changed[other / 3] = 1;
      made.insert(key(c, d));
      flipped = true;
    }
    if (!flipped) return;
  }
}

// The patch's vertex neighbours (within the patch), sorted and distinct.
std::vector<std::vector<uint32_t>> patch_neighbours(const Patch& patch) {
  std::vector<std::vector<uint32_t>> near(patch.plane.size());
  for (const Triangle& t : patch.triangles)
    for (int k = 0; k < 3; ++k) {
      near[t[k]].push_back(t[(k + 1) % 3]);
      near[t[k]].push_back(t[(k + 2) % 3]);
    }
  for (auto& list : near) {
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
  }
  return near;
}

Eigen::VectorXd conjugate_gradients(const SparseMatrix& matrix, const Eigen::VectorXd& rhs, const Eigen::VectorXd& guess) {
  Eigen::ConjugateGradient<SparseMatrix, Eigen::Lower | Eigen::Upper> solver;
  solver.setTolerance(1e-12);
  solver.setMaxIterations(1000);
  solver.compute(matrix);
  Eigen::VectorXd x = solver.solveWithGuess(rhs, guess);
  return x.allFinite() ? x : guess;
}

// Heights of the inner vertices solving the uniform graph Laplacian with the loop fixed, against
// right-hand side `source` per inner vertex (0 for a harmonic patch, 1 for a dome).
Eigen::VectorXd harmonic(const Patch& patch, const std::vector<std::vector<uint32_t>>& near,
                         const std::vector<double>& loop_heights, double source) {
  const std::size_t first = patch.loop_size, inner = patch.plane.size() - first;
  std::vector<Eigen::Triplet<double>> entries;
  Eigen::VectorXd rhs = Eigen::VectorXd::Constant(Eigen::Index(inner), source);
  for (std::size_t i = 0; i < inner; ++i) {
    const auto& list = near[first + i];
    entries.emplace_back(Eigen::Index(i), Eigen::Index(i), double(list.size()));
    for (uint32_t j : list) {
      if (j >= first) entries.emplace_back(Eigen::Index(i), Eigen::Index(j - first), -1.0);
      else rhs[Eigen::Index(i)] += loop_heights[j];
    }
  }
  SparseMatrix matrix{Eigen::Index(inner), Eigen::Index(inner)};
  matrix.setFromTriplets(entries.begin(), entries.end());
  return conjugate_gradients(matrix, rhs, Eigen::VectorXd::Zero(Eigen::Index(inner)));
}

// solve_heights: the least change of slope, i.e. the mean-value Laplacian applied twice. Rows are
// the inner vertices and the loop's, the loop's also over their neighbours outside the patch (whose
// heights are fixed), so the patch meets the surrounding surface smoothly; the normal equations are
// solved by conjugate gradients from the harmonic heights.
Eigen::VectorXd solve_heights(const Patch& patch, const std::vector<std::vector<uint32_t>>& near,
                              const std::vector<double>& loop_heights, const std::vector<std::vector<double>>& outside,
                              const Eigen::VectorXd& start) {
  const std::size_t first = patch.loop_size, inner = patch.plane.size() - first;
  std::vector<Eigen::Triplet<double>> entries;
  Eigen::VectorXd fixed = Eigen::VectorXd::Zero(Eigen::Index(patch.plane.size()));
  for (std::size_t row = 0; row < patch.plane.size(); ++row) {
    const auto& list = near[row];
    const std::size_t around = list.size() + (row < first ? outside[row].size() : 0);
    if (around == 0) continue;
    const double weight = -1.0 / double(around);
    double known = row < first ? loop_heights[row] : 0.0;
    if (row >= first) entries.emplace_back(Eigen::Index(row), Eigen::Index(row - first), 1.0);
    for (uint32_t j : list) {
      if (j >= first) entries.emplace_back(Eigen::Index(row), Eigen::Index(j - first), weight);
      else known += weight * loop_heights[j];
    }
    if (row < first)
      for (double h : outside[row]) known += weight * h;
    fixed[Eigen::Index(row)] = known;
  }
  SparseMatrix rows{Eigen::Index(patch.plane.size()), Eigen::Index(inner)};
  rows.setFromTriplets(entries.begin(), entries.end());
  const SparseMatrix normal = SparseMatrix(rows.transpose()) * rows;
  const Eigen::VectorXd rhs = -(rows.transpose() * fixed);
  return conjugate_gradients(normal, rhs, start);
}

// Heights along the plane normal of the loop's neighbours outside the patch.
std::vector<std::vector<double>> outside_heights(const Work& work, const Surroundings& around,
                                                 std::span<const uint32_t> loop, const Plane& plane) {
  std::unordered_set<uint32_t> on_loop(loop.begin(), loop.end());
  std::vector<std::vector<double>> heights(loop.size());
  std::vector<uint32_t> seen;
  for (std::size_t i = 0; i < loop.size(); ++i) {
    seen.clear();
    around.each_triangle(loop[i], [&](uint32_t t) {
      for (uint32_t w : work.triangles[t])
        if (!on_loop.count(w)) seen.push_back(w);
    });
    std::sort(seen.begin(), seen.end());
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    for (uint32_t w : seen) heights[i].push_back(plane.height(work.positions[w]));
  }
  return heights;
}

// Twice the number of equilateral triangles of the border's mean edge scale that cover the patch's
// area in the plane (and at least 10 per loop vertex): refinement stops there, so that slivers of a
// loop whose outline crosses itself cannot keep splitting.
std::size_t triangle_budget(const Patch& patch) {
  double area = 0, scale = 0;
  for (const Triangle& t : patch.triangles) area += 0.5 * std::abs(turn(patch.plane[t[0]], patch.plane[t[1]], patch.plane[t[2]]));
  for (std::size_t i = 0; i < patch.loop_size; ++i) scale += patch.scale[i] / double(patch.loop_size);
  const double equilateral = std::sqrt(3.0) / 4 * scale * scale;
  const double count = equilateral > 0 ? 2 * area / equilateral : 0;
  return std::max<std::size_t>(10 * patch.loop_size, std::size_t(std::min(count, 4e6)));
}

Patch refined(const Work& work, std::span<const uint32_t> loop, const Plane& plane, std::vector<Triangle> triangles,
              const std::unordered_set<uint64_t>& existing) {
  Patch patch;
  patch.loop_size = loop.size();
  const std::size_t n = loop.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Vec3& p = work.positions[loop[i]];
    const double before = distance(work.positions[loop[(i + n - 1) % n]], p);
    const double after = distance(p, work.positions[loop[(i + 1) % n]]);
    patch.add(plane.project(p), p, std::max(0.5 * (before + after), 1e-9));
  }
  patch.triangles = std::move(triangles);
  const std::size_t budget = triangle_budget(patch);
  for (int round = 0; round < 40 && patch.triangles.size() < budget && split_round(patch); ++round)
    delaunay(patch, existing, loop);
  return patch;
}

Colour mean_colour(const Work& work, std::span<const uint32_t> loop) {
  Colour mix{0, 0, 0, 0};
  if (!work.coloured()) return {255, 255, 255, 255};
  for (uint32_t v : loop)
    for (int channel = 0; channel < 4; ++channel) mix[channel] += work.colours[v][channel] / float(loop.size());
  return mix;
}

// The loop patched into `work` (the loop's patch triangles appended); false when it cannot be.
bool patch_loop(Work& work, const Surroundings& around, std::span<const uint32_t> loop, FillKind kind) {
  if (loop.size() < 3) return false;
  const Plane plane = plane_of(work, loop);
  const auto existing = edges_among(work, around, loop);
  auto triangles = clipped(work, loop, plane, existing);
  if (!triangles) return false;
  const Patch patch = refined(work, loop, plane, std::move(*triangles), existing);
  const auto near = patch_neighbours(patch);
  std::vector<double> loop_heights;
  for (uint32_t v : loop) loop_heights.push_back(plane.height(work.positions[v]));
  Eigen::VectorXd heights = harmonic(patch, near, loop_heights, 0);
  if (kind != FillKind::flat)
    heights = solve_heights(patch, near, loop_heights, outside_heights(work, around, loop, plane), heights);
  if (kind == FillKind::round && heights.size() > 0) {
    const Eigen::VectorXd dome = harmonic(patch, near, std::vector<double>(loop.size(), 0.0), 1);
    double length = 0;
    for (std::size_t i = 0; i < loop.size(); ++i)
      length += distance(work.positions[loop[i]], work.positions[loop[(i + 1) % loop.size()]]);
    const double peak = dome.maxCoeff();
    if (peak > 0) heights -= dome * (length / (2 * std::numbers::pi) / 4 / peak);  // outwards is against the normal
  }
  std::vector<uint32_t> global(loop.begin(), loop.end());
  const Colour colour = mean_colour(work, loop);
  for (std::size_t i = loop.size(); i < patch.plane.size(); ++i)
    global.push_back(work.add_vertex(plane.place(patch.plane[i], heights[Eigen::Index(i - loop.size())]), colour));
  for (const Triangle& t : patch.triangles) work.triangles.push_back({global[t[0]], global[t[2]], global[t[1]]});
  return true;
}

}  // namespace

Filled fill_loop(const Work& work, std::span<const uint32_t> loop, FillKind kind) {
  Filled filled{work, false};
  const Surroundings around(work);
  filled.patched = patch_loop(filled.mesh, around, loop, kind);
  return filled;
}

FilledLoops fill_loops(const Work& work, std::span<const std::vector<uint32_t>> loops, FillKind kind) {
  FilledLoops filled{work, 0};
  Surroundings around(work);
  for (const auto& loop : loops) {
    const std::size_t before = filled.mesh.triangle_count();
    if (!patch_loop(filled.mesh, around, loop, kind)) continue;
    ++filled.patched;
    around.added(filled.mesh, before);
  }
  return filled;
}

std::vector<Triangle> caps(const Work& work) {
  std::vector<Triangle> closing;
  const Surroundings around(work);
  for (const auto& loop : loops_of(work, twins(work))) {
    const Plane plane = plane_of(work, loop);
    const auto triangles = clipped(work, loop, plane, edges_among(work, around, loop));
    if (!triangles) continue;
    for (const Triangle& t : *triangles) closing.push_back({loop[t[0]], loop[t[2]], loop[t[1]]});
  }
  return closing;
}

}  // namespace vt
