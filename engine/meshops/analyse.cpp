// Defect analysis: non-manifold edges, inverted faces, self-intersections, high-curvature areas,
// creased edges and small holes.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/pool.h"
#include "meshops/box_tree.h"
#include "meshops/edges.h"
#include "meshops/geometry.h"

namespace vt {

using namespace geo;

namespace {

// Reports each vertex pair that more than two triangle edges use, once per pair, with the lower
// vertex first.
std::vector<std::array<uint32_t, 2>> non_manifold_edges(const Work& work) {
  const EdgeTable table = edge_table(work);
  std::vector<std::array<uint32_t, 2>> pairs;
  for (uint32_t pair = 0; pair < table.size(); ++pair)
    if (table.uses(pair) > 2) pairs.push_back(table.ends[pair]);
  return pairs;
}

// Whether two triangle edges joining the same vertices run the same way.
bool same_direction(const Work& work, uint32_t e, uint32_t f) {
  // Edge e starts at corner e % 3 of triangle e / 3, so comparing start vertices tells the
  // direction. Two consistently oriented neighbours run their shared edge opposite ways.
  return work.triangles[e / 3][e % 3] == work.triangles[f / 3][f % 3];
}

// The triple product of the corners: six times the signed volume the triangle spans with the origin.
double spanned(const Work& work, const Triangle& t) {
  return dot(work.positions[t[0]], cross(work.positions[t[1]], work.positions[t[2]]));
}

// seg_tri: whether the segment p -> q crosses triangle (a, b, c).
bool seg_tri(const Vec3& p, const Vec3& q, const Vec3& a, const Vec3& b, const Vec3& c) {
  // Solves p + t * direction = a + u * e1 + v * e2. A det near zero means the segment is parallel
  // to the plane and counts as no crossing. The hit must have u, v inside the triangle and t
  // within [0, 1]; touching the boundary counts as a crossing.
  const Vec3 direction = sub(q, p), e1 = sub(b, a), e2 = sub(c, a);
  const Vec3 h = cross(direction, e2);
  const double det = dot(e1, h);
  if (std::abs(det) < 1e-15) return false;
  const double inverse = 1 / det;
  const Vec3 s = sub(p, a);
  const double u = inverse * dot(s, h);
  if (u < 0 || u > 1) return false;
  const Vec3 qv = cross(s, e1);
  const double v = inverse * dot(direction, qv);
  if (v < 0 || u + v > 1) return false;
  const double t = inverse * dot(e2, qv);
  return t >= 0 && t <= 1;
}

bool triangles_cross(const Work& work, const Triangle& s, const Triangle& t) {
  auto edges_cross = [&](const Triangle& edges, const Triangle& face) {
    const Vec3 &a = work.positions[face[0]], &b = work.positions[face[1]], &c = work.positions[face[2]];
    for (int k = 0; k < 3; ++k)
      if (seg_tri(work.positions[edges[k]], work.positions[edges[(k + 1) % 3]], a, b, c)) return true;
    return false;
  };
  // Testing both ways catches pairs where only one triangle's edges pierce the other.
  return edges_cross(s, t) || edges_cross(t, s);
}

bool share_vertex(const Triangle& s, const Triangle& t) {
  for (uint32_t v : s)
    if (corner_of(t, v) < 3) return true;
  return false;
}

}  // namespace

std::vector<uint32_t> inverted_faces(const Work& work, std::span<const uint32_t> twin) {
  const std::size_t count = work.triangle_count();
  // The value 2 marks triangles the flood fill has not reached yet; 0 and 1 are orientations
  // relative to the seed.
  constexpr uint8_t kUnset = 2;
  std::vector<uint8_t> orientation(count, kUnset);
  std::vector<uint32_t> inverted, piece, queue;
  for (uint32_t seed = 0; seed < count; ++seed) {
    if (orientation[seed] != kUnset) continue;
    piece.clear();
    queue.assign(1, seed);
    orientation[seed] = 0;
    bool closed = true;
    while (!queue.empty()) {
      const uint32_t t = queue.back();
      queue.pop_back();
      piece.push_back(t);
      for (int k = 0; k < 3; ++k) {
        const uint32_t e = 3 * t + k, other = twin[e];
        if (!has_twin(other)) {
          closed = false;
          continue;
        }
        const uint32_t neighbour = other / 3;
        if (orientation[neighbour] != kUnset) continue;
        // A neighbour that runs the shared edge the same way as t disagrees with t, so it gets the
        // other class.
        orientation[neighbour] = same_direction(work, e, other) ? 1 - orientation[t] : orientation[t];
        queue.push_back(neighbour);
      }
    }
    std::size_t ones = 0;
    for (uint32_t t : piece) ones += orientation[t];
    // The minority class is taken as inverted, with class 1 on a tie. Example: 10 triangles with 3
    // ones gives candidate 1, those 3.
    uint8_t candidate = 2 * ones <= piece.size() ? 1 : 0;
    if (closed) {
      double volume = 0;
      // The sum of triple products, with the candidate class counted flipped, is six times the
      // enclosed volume of a closed piece, positive when faces point outward. If it is negative,
      // the other class is the inverted one. Open pieces keep the majority rule.
      for (uint32_t t : piece) volume += (orientation[t] == candidate ? -1 : 1) * spanned(work, work.triangles[t]);
      if (volume < 0) candidate = 1 - candidate;
    }
    for (uint32_t t : piece)
      if (orientation[t] == candidate) inverted.push_back(t);
  }
  // Pieces are appended in seed order, so sorting gives ascending triangle numbers.
  std::sort(inverted.begin(), inverted.end());
  return inverted;
}

std::vector<uint32_t> self_intersections(const Work& work) {
  // Only triangle pairs whose boxes overlap are tested exactly.
  const BoxTree tree(work);
  std::vector<uint8_t> crossing(work.triangle_count(), 0);
  tree.overlapping_pairs([&](uint32_t s, uint32_t t) {
    const Triangle &a = work.triangles[s], &b = work.triangles[t];
    // Per-triangle flags keep a triangle that crosses several others from being listed twice.
    if (!share_vertex(a, b) && triangles_cross(work, a, b)) crossing[s] = crossing[t] = 1;
  });
  std::vector<uint32_t> faces;
  for (uint32_t t = 0; t < crossing.size(); ++t)
    if (crossing[t]) faces.push_back(t);
  return faces;
}

std::vector<std::vector<uint32_t>> high_curvature_areas(const Work& work, std::span<const uint32_t> twin) {
  const std::size_t vertices = work.vertex_count();
  // A vertex counts as interior when some triangle uses it and no edge without a twin touches it.
  std::vector<uint8_t> interior(vertices, 0);
  for (const Triangle& t : work.triangles)
    for (uint32_t v : t) interior[v] = 1;
  for (uint32_t e = 0; e < twin.size(); ++e)
    if (!has_twin(twin[e]))
      for (int k : {0, 1}) interior[work.triangles[e / 3][(e % 3 + k) % 3]] = 0;
  std::vector<double> angles(vertices, 0.0);
  for (const Triangle& t : work.triangles)
    for (int k = 0; k < 3; ++k) {
      const Vec3& p = work.positions[t[k]];
      const Vec3 u = sub(work.positions[t[(k + 1) % 3]], p), v = sub(work.positions[t[(k + 2) % 3]], p);
      // atan2 of |u x v| and u . v gives the corner angle in [0, pi], and stays stable for nearly
      // flat corners.
      angles[t[k]] += std::atan2(norm(cross(u, v)), dot(u, v));
    }
  std::vector<uint8_t> sharp(vertices, 0);
  for (std::size_t v = 0; v < vertices; ++v)
    sharp[v] = interior[v] && std::abs(2 * std::numbers::pi - angles[v]) > 1.5;
  const Neighbours near = neighbours(work);
  std::vector<std::vector<uint32_t>> areas;
  std::vector<uint8_t> seen(vertices, 0);
  // Seeds ascend and every lower sharp vertex is already seen, so each seed is the smallest vertex
  // of its area. Areas grow breadth-first over neighbours that are also sharp.
  for (uint32_t seed = 0; seed < vertices; ++seed) {
    if (!sharp[seed] || seen[seed]) continue;
    std::vector<uint32_t> area{seed};
    seen[seed] = 1;
    for (std::size_t i = 0; i < area.size(); ++i)
      for (uint32_t w : near.of(area[i]))
        if (sharp[w] && !seen[w]) seen[w] = 1, area.push_back(w);
    std::sort(area.begin(), area.end());
    areas.push_back(std::move(area));
  }
  return areas;
}

std::vector<std::vector<uint32_t>> small_holes(const Work& work, std::span<const uint32_t> twin) {
  std::vector<std::vector<uint32_t>> small;
  if (work.triangles.empty()) return small;
  // The box spans only vertices that triangles use.
  Vec3 low = work.positions[work.triangles[0][0]], high = low;
  for (const Triangle& t : work.triangles)
    for (uint32_t v : t)
      for (int axis = 0; axis < 3; ++axis) {
        low[axis] = std::min(low[axis], work.positions[v][axis]);
        high[axis] = std::max(high[axis], work.positions[v][axis]);
      }
  // A hole is small when its loop is shorter than half the box diagonal. Example: a 2 x 2 x 2 box
  // has a diagonal of about 3.46, giving a limit of about 1.73.
  const double limit = 0.5 * distance(low, high);
  for (auto& loop : loops_of(work, twin)) {
    double length = 0;
    for (std::size_t i = 0; i < loop.size(); ++i)
      length += distance(work.positions[loop[i]], work.positions[loop[(i + 1) % loop.size()]]);
    if (length < limit) small.push_back(std::move(loop));
  }
  return small;
}

std::vector<std::array<uint32_t, 2>> creased_edges(const Work& work, std::span<const uint32_t> twin) {
  std::vector<std::array<uint32_t, 2>> creased;
  for (uint32_t e = 0; e < twin.size(); ++e) {
    // Each twin pair is handled once, from its lower edge number.
    if (!has_twin(twin[e]) || twin[e] < e) continue;
    const Vec3 n = unit(face_normal(work, work.triangles[e / 3])), m = unit(face_normal(work, work.triangles[twin[e] / 3]));
    // Normals more than 120 degrees apart (cosine below -0.5) mark a crease; zero-length normals
    // are skipped.
    if (norm(n) > 0 && norm(m) > 0 && dot(n, m) < -0.5) {
      const Triangle& t = work.triangles[e / 3];
      creased.push_back({t[e % 3], t[(e % 3 + 1) % 3]});
    }
  }
  return creased;
}

Defects analyse(const Work& work) {
  // Twins are computed once and shared by four of the analyses.
  const std::vector<uint32_t> twin = twins(work);
  Defects found;
  found.non_manifold_edges = non_manifold_edges(work);
  found.inverted_faces = inverted_faces(work, twin);
  found.self_intersecting_faces = self_intersections(work);
  found.high_curvature_areas = high_curvature_areas(work, twin);
  found.creased_edges = creased_edges(work, twin);
  found.small_holes = small_holes(work, twin);
  return found;
}

}  // namespace vt
