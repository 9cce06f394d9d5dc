// Room in front of and behind each vertex: the nearest opposite-facing part of the same surface
// along the vertex normal, found among the vertices of the 27 hash cells around it.
#include <cmath>
#include <limits>

#include "base/pool.h"
#include "refine/refine.h"
#include "refine/spatial_hash.h"

namespace vt {

namespace {
// Candidates farther than this along the normal are ignored, and the value also sets the hash cell
// side.
constexpr double kReach = 8.0 / 9.0;  // mm along the normal
}

// Averages over each triangle's three edges, so an edge shared by two triangles counts twice;
// gives 0 when there are no triangles.
double mean_edge(const Mesh& mesh) {
  const auto& p = mesh.positions;
  double sum = 0;
  std::size_t count = 0;
  for (std::size_t f = 0; f < mesh.indices.size(); f += 3)
    for (int e = 0; e < 3; ++e) {
      const float* a = &p[3 * mesh.indices[f + e]];
      const float* b = &p[3 * mesh.indices[f + (e + 1) % 3]];
      sum += std::sqrt(double(a[0] - b[0]) * (a[0] - b[0]) + double(a[1] - b[1]) * (a[1] - b[1]) +
                       double(a[2] - b[2]) * (a[2] - b[2]));
      ++count;
    }
  return count ? sum / double(count) : 0;
}

Room room(const Mesh& mesh) {
  const std::size_t n = mesh.vertex_count();
  constexpr float kNone = std::numeric_limits<float>::infinity();
  Room out{std::vector<float>(n, kNone), std::vector<float>(n, kNone)};
  if (n == 0) return out;
  const double e = mean_edge(mesh);
  // An accepted neighbour has |t| ≤ kReach and lateral distance ≤ e, so it lies within side of the
  // vertex on every axis and therefore in one of the 27 cells searched; e.g. e = 0.5 gives side ≈
  // sqrt(0.25 + 0.79) ≈ 1.02.
  const double side = std::sqrt(e * e + kReach * kReach);
  const refine_parts::SpatialHash hash(mesh.positions, side);
  const auto& p = mesh.positions;
  const auto& nrm = mesh.normals;
  parallel_for(n, 1024, [&](std::size_t begin, std::size_t end) {
    for (std::size_t v = begin; v < end; ++v) {
      const float* pv = &p[3 * v];
      const float* nv = &nrm[3 * v];
      double front = kNone, back = kNone;
      hash.around(pv, [&](uint32_t u) {
        const float* nu = &nrm[3 * u];
        // Keeps only neighbours whose normal points more than about 120° away; the vertex itself
        // never passes, since its dot with its own normal is not negative.
        if (!(double(nv[0]) * nu[0] + double(nv[1]) * nu[1] + double(nv[2]) * nu[2] < -0.5)) return;
        const double d[3] = {double(p[3 * u]) - pv[0], double(p[3 * u + 1]) - pv[1], double(p[3 * u + 2]) - pv[2]};
        const double t = nv[0] * d[0] + nv[1] * d[1] + nv[2] * d[2];
        if (std::fabs(t) > kReach) return;
        // Rejects neighbours whose squared distance across the normal exceeds e².
        if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] - t * t > e * e) return;
        // A neighbour exactly at t = 0 sets both sides to 0.
        if (t >= 0) front = std::min(front, t);
        if (t <= 0) back = std::min(back, -t);
      });
      // Stays infinite when no neighbour qualified, so later limits on that side do nothing.
      out.front[v] = float(front);
      out.back[v] = float(back);
    }
  });
  return out;
}

}  // namespace vt
