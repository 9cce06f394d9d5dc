// Offsetting a painted area along the vertex normals with a smooth transition measured along the
// surface, and the vertices near a point (for painting).
#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>

#include "base/pool.h"
#include "meshops/geometry.h"

namespace vt {

using namespace geo;

namespace {

// Distances along the edges from the painted vertices, up to `reach` (infinity beyond).
std::vector<double> distances_from(const Work& work, std::span<const uint8_t> painted, double reach) {
  // Runs Dijkstra over the edge graph: each vertex's neighbour list is taken once, and path
  // lengths are sums of straight edge lengths.
  const Neighbours near = neighbours(work);
  std::vector<double> distance(work.vertex_count(), std::numeric_limits<double>::infinity());
  using Entry = std::pair<double, uint32_t>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue;
  // Every painted vertex is a source at distance 0. Vertices past the end of `painted` count as
  // unpainted.
  for (uint32_t v = 0; v < work.vertex_count() && v < painted.size(); ++v)
    if (painted[v]) distance[v] = 0, queue.push({0, v});
  while (!queue.empty()) {
    const auto [d, v] = queue.top();
    queue.pop();
    // A vertex can be queued several times as its distance drops. Only the entry that still
    // matches its best distance is expanded; older ones are skipped.
    if (d > distance[v]) continue;
    for (uint32_t w : near.of(v)) {
      const double through = d + geo::distance(work.positions[v], work.positions[w]);
      // Paths longer than `reach` are never recorded, so vertices beyond it stay at infinity. With
      // reach 0, a neighbour at zero edge length still gets distance 0 and will weigh like a
      // painted vertex.
      if (through < distance[w] && through <= reach) distance[w] = through, queue.push({through, w});
    }
  }
  return distance;
}

std::vector<double> weights(const Work& work, std::span<const uint8_t> painted, double transition) {
  const std::vector<double> distance = distances_from(work, painted, transition);
  std::vector<double> weight(work.vertex_count(), 0.0);
  for (std::size_t v = 0; v < weight.size(); ++v) {
    // Distance 0 always gives full weight, even when transition is 0.
    if (distance[v] == 0) weight[v] = 1;
    else if (transition > 0 && distance[v] <= transition) {
      const double t = std::clamp(1 - distance[v] / transition, 0.0, 1.0);
      // Smoothstep of t. With transition 2 and distance 1, t = 0.5 gives 0.5. With distance 0.5, t
      // = 0.75 gives 0.84375.
      weight[v] = t * t * (3 - 2 * t);
    }
  }
  return weight;
}

}  // namespace

OffsetResult offset_painted(const Work& work, std::span<const uint8_t> painted, double offset, double transition,
                            bool separate) {
  // An infinite or NaN transition means no transition, and a negative one counts as 0. A
  // non-finite offset moves nothing.
  const double reach = std::isfinite(transition) ? std::max(transition, 0.0) : 0.0;
  const double shift = std::isfinite(offset) ? offset : 0.0;
  const std::vector<double> weight = weights(work, painted, reach);
  const std::vector<Vec3> normals = vertex_normals(work);
  // The result starts as a full copy, so triangles and colours carry over. Vertices of weight 0
  // are shifted by a zero vector.
  OffsetResult result{work, std::nullopt};
  for (std::size_t v = 0; v < work.vertex_count(); ++v)
    result.mesh.positions[v] = add(work.positions[v], scale(normals[v], shift * weight[v]));
  if (!separate) return result;
  Work part;
  // The part takes the whole vertex list, so triangle indices stay valid until compaction drops
  // what each side does not use.
  part.positions = result.mesh.positions;
  part.colours = result.mesh.colours;
  std::vector<Triangle> rest;
  for (const Triangle& t : result.mesh.triangles) {
    // A triangle with any corner of positive weight goes to the part. A weight-0 vertex at the
    // edge of the transition can end up in both meshes.
    const bool moved = weight[t[0]] > 0 || weight[t[1]] > 0 || weight[t[2]] > 0;
    (moved ? part.triangles : rest).push_back(t);
  }
  result.mesh.triangles = std::move(rest);
  result.mesh = result.mesh.compacted();
  result.part = part.compacted();
  return result;
}

std::vector<uint32_t> vertices_near(const Work& work, const Vec3& centre, double radius, const Vec3& facing) {
  // A zero `facing` turns the facing test off, and vertex normals are computed only when it is on.
  const bool check_facing = norm(facing) > 0;
  const std::vector<Vec3> normals = check_facing ? vertex_normals(work) : std::vector<Vec3>();
  std::vector<uint32_t> found;
  for (uint32_t v = 0; v < work.vertex_count(); ++v) {
    // The negated comparison also rejects a NaN distance or a NaN radius.
    if (!(distance(work.positions[v], centre) <= radius)) continue;
    // A normal at right angles to `facing` (dot 0) is kept.
    if (check_facing && dot(normals[v], facing) < 0) continue;
    found.push_back(v);
  }
  return found;
}

}  // namespace vt
