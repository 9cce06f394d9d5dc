// Quadric-error simplification: area-weighted plane quadrics per vertex, collapse candidates
// priced by the quadric error of their best position, rounds of collapse passes in cost order.
#include <algorithm>
#include <cmath>

#include "base/pool.h"
#include "meshops/collapse.h"
#include "meshops/geometry.h"

namespace vt {

using namespace geo;

namespace {

// The symmetric 4 x 4 form of a sum of squared plane distances: A (3 x 3), b and c.
struct Quadric {
  // Reduces a mesh toward a triangle count set by a strength percentage through repeated edge
  // collapses. Each vertex sums area-weighted quadrics of its triangles' planes. Every edge with a
  // twin is priced by the quadric error at the position chosen for the merged vertex, and the
  // candidates, sorted by cost, go to collapse_pass. Its merged callback folds the removed
  // vertex's quadric into the kept one. Candidates are rebuilt after every pass until the target
  // is met or a pass collapses nothing. Border vertices never move: an edge with one border end
  // collapses onto that end, and an edge with two border ends is skipped.
  double xx = 0, xy = 0, xz = 0, yy = 0, yz = 0, zz = 0, x = 0, y = 0, z = 0, c = 0;

  // For the plane n . p + d = 0 with unit n, this adds weight * (n . p + d)^2 expanded: A += w n
  // n^T, b += w n d, c += w d^2.
  void add_plane(const Vec3& n, double d, double weight) {
    xx += weight * n[0] * n[0], xy += weight * n[0] * n[1], xz += weight * n[0] * n[2];
    yy += weight * n[1] * n[1], yz += weight * n[1] * n[2], zz += weight * n[2] * n[2];
    x += weight * n[0] * d, y += weight * n[1] * d, z += weight * n[2] * d, c += weight * d * d;
  }
  Quadric operator+(const Quadric& o) const {
    return {xx + o.xx, xy + o.xy, xz + o.xz, yy + o.yy, yz + o.yz, zz + o.zz, x + o.x, y + o.y, z + o.z, c + o.c};
  }
  // Evaluates p^T A p + 2 b . p + c, the weighted sum of squared plane distances. For one plane z
  // = 0 of weight 1, the point (0, 0, 3) gives 9.
  double error(const Vec3& p) const {
    return p[0] * (xx * p[0] + xy * p[1] + xz * p[2]) + p[1] * (xy * p[0] + yy * p[1] + yz * p[2]) +
           p[2] * (xz * p[0] + yz * p[1] + zz * p[2]) + 2 * (x * p[0] + y * p[1] + z * p[2]) + c;
  }
  // The position of least error when the system is well conditioned (|det| > 1e-9 trace^3).
  std::optional<Vec3> minimum() const {
    // Determinant of A, reused below as the Cramer denominator.
    const double det = xx * (yy * zz - yz * yz) - xy * (xy * zz - yz * xz) + xz * (xy * yz - yy * xz);
    const double trace = xx + yy + zz;
    // The threshold scales with trace cubed, so it does not depend on the mesh's units. The
    // negated comparison also rejects a NaN determinant. In a flat region all normals agree, A has
    // rank 1, det is 0, and there is no minimum.
    if (!(std::abs(det) > 1e-9 * trace * trace * trace)) return std::nullopt;
    // Cramer's rule on A p = -b.
    const double bx = -x, by = -y, bz = -z;
    const Vec3 p{(bx * (yy * zz - yz * yz) - xy * (by * zz - yz * bz) + xz * (by * yz - yy * bz)) / det,
                 (xx * (by * zz - yz * bz) - bx * (xy * zz - yz * xz) + xz * (xy * bz - by * xz)) / det,
                 (xx * (yy * bz - by * yz) - xy * (xy * bz - by * xz) + bx * (xy * yz - yy * xz)) / det};
    // Near the threshold the division can still overflow, so non-finite answers count as no
    // minimum.
    return finite(p) ? std::optional<Vec3>(p) : std::nullopt;
  }
};

std::vector<Quadric> plane_quadrics(const Work& work) {
  std::vector<Quadric> quadrics(work.vertex_count());
  for (const Triangle& t : work.triangles) {
    const Vec3 n = face_normal(work, t);
    const double length = norm(n);
    // Zero-length or NaN normals, from degenerate triangles, add no plane.
    if (!(length > 0)) continue;
    const Vec3 unit_n = scale(n, 1 / length);
    // Chooses d so that the plane passes through the triangle's first corner.
    const double d = -dot(unit_n, work.positions[t[0]]);
    // Each corner gets the plane, weighted by half the normal's length, which is the area
    // weighting the header names.
    for (uint32_t v : t) quadrics[v].add_plane(unit_n, d, 0.5 * length);
  }
  return quadrics;
}

struct Priced {
  double cost;
  Collapse collapse;
};

// The candidate of the edge (a, b), or none when both ends lie on the border.
std::optional<Priced> price(const Work& work, const std::vector<Quadric>& quadrics,
                            const std::vector<uint8_t>& on_border, uint32_t a, uint32_t b) {
  if (on_border[a] && on_border[b]) return std::nullopt;
  const Quadric q = quadrics[a] + quadrics[b];
  const Vec3 &pa = work.positions[a], &pb = work.positions[b];
  // With one border end, that end is kept at its own position, so border positions never change.
  // The cost is the summed quadric's error there.
  if (on_border[a] || on_border[b]) {
    const uint32_t keep = on_border[a] ? a : b, gone = keep == a ? b : a;
    return Priced{q.error(work.positions[keep]), {keep, gone, work.positions[keep]}};
  }
  const Vec3 middle = midpoint(pa, pb);
  const auto best = q.minimum();
  // The optimum is used only within one edge length of the midpoint. This guards against far-off
  // solutions of a poorly conditioned system.
  if (best && distance(*best, middle) <= distance(pa, pb)) return Priced{q.error(*best), {a, b, *best}};
  Vec3 chosen = pa;
  double cost = q.error(pa);
  // The fallback picks the least error among pa, pb and the midpoint. On ties the earlier option,
  // starting with pa, wins.
  for (const Vec3& option : {pb, middle}) {
    const double error = q.error(option);
    if (error < cost) cost = error, chosen = option;
  }
  return Priced{cost, {a, b, chosen}};
}

// Every edge with a twin, once, priced and sorted by cost (edge order breaking ties).
std::vector<Collapse> candidates(const Work& work, const std::vector<Quadric>& quadrics) {
  const std::vector<uint32_t> twin = twins(work);
  const std::vector<uint8_t> on_border = border(work, twin);
  std::vector<uint32_t> edges;
  for (uint32_t e = 0; e < twin.size(); ++e)
    if (has_twin(twin[e]) && twin[e] > e) edges.push_back(e);
  std::vector<Priced> priced(edges.size());
  std::vector<uint8_t> usable(edges.size(), 0);
  // Each edge is priced into its own slot by index, so the list does not depend on the thread
  // count.
  parallel_for(edges.size(), 4096, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      const Triangle& t = work.triangles[edges[i] / 3];
      // The edge runs from corner e % 3 to the next corner of the same triangle.
      const auto found = price(work, quadrics, on_border, t[edges[i] % 3], t[(edges[i] % 3 + 1) % 3]);
      if (found) priced[i] = *found, usable[i] = 1;
    }
  });
  std::vector<std::pair<double, uint32_t>> order;
  order.reserve(edges.size());
  for (uint32_t i = 0; i < edges.size(); ++i)
    if (usable[i]) order.push_back({priced[i].cost, i});
  // Pairs sort by cost, then by index i, which breaks ties in edge order and keeps the result
  // deterministic.
  std::sort(order.begin(), order.end());
  std::vector<Collapse> sorted;
  sorted.reserve(order.size());
  for (const auto& [cost, i] : order) sorted.push_back(priced[i].collapse);
  return sorted;
}

}  // namespace

Work simplify(const Work& input, double strength) {
  // NaN counts as 0. For example, 1280 triangles at strength 50 give a target of 640. Strength 0
  // gives the full count, and the input comes back unchanged.
  const double clamped = std::isnan(strength) ? 0 : std::clamp(strength, 0.0, 100.0);
  const double count = double(input.triangle_count());
  const std::size_t target = std::size_t(std::llround((1 - clamped / 100) * count));
  if (target >= input.triangle_count()) return input;
  Work work = without_repeated_corners(input);
  std::vector<Quadric> quadrics = plane_quadrics(work);
  CollapseRules rules;
  rules.target = target;
  // Keeps the kept vertex's quadric as the sum of both ends, so later prices still measure
  // distance to the original planes.
  rules.merged = [&](uint32_t keep, uint32_t gone) { quadrics[keep] = quadrics[keep] + quadrics[gone]; };
  while (work.triangle_count() > target) {
    const std::vector<Collapse> order = candidates(work, quadrics);
    // A pass that collapses nothing ends the loop, so an unreachable target, such as 0 at strength
    // 100, cannot loop forever.
    if (collapse_pass(work, order, rules) == 0) break;
  }
  return work.compacted();
}

}  // namespace vt
