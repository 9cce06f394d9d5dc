// The two-sided Hausdorff distance between surfaces, from samples of each (vertices, edge
// midpoints, triangle centroids) to exact closest points on the other.
#include <algorithm>
#include <limits>

#include "base/pool.h"
#include "meshops/box_tree.h"
#include "meshops/geometry.h"

namespace vt {

namespace {

std::vector<Vec3> samples_of(const Work& work) {
  std::vector<Vec3> samples;
  samples.reserve(4 * work.triangle_count());
  std::vector<uint8_t> taken(work.vertex_count(), 0);
  for (const Triangle& t : work.triangles) {
    const Vec3 &a = work.positions[t[0]], &b = work.positions[t[1]], &c = work.positions[t[2]];
    for (uint32_t v : t)
      if (!taken[v]) {
        taken[v] = 1;
        samples.push_back(work.positions[v]);
      }
    samples.push_back(geo::scale(geo::add(geo::add(a, b), c), 1.0 / 3));
    samples.push_back(geo::midpoint(a, b));
    samples.push_back(geo::midpoint(b, c));
    samples.push_back(geo::midpoint(c, a));
  }
  return samples;
}

// The largest distance from a sample of `from` to the surface of `to`.
double one_way(const Work& from, const Work& to) {
  const BoxTree tree(to);
  const std::vector<Vec3> samples = samples_of(from);
  const auto bounds = range_bounds(samples.size(), 1024);
  std::vector<double> largest(bounds.size() - 1, 0.0);
  parallel_chunks(largest.size(), [&](std::size_t chunk) {
    for (std::size_t i = bounds[chunk]; i < bounds[chunk + 1]; ++i)
      largest[chunk] = std::max(largest[chunk], tree.closest(samples[i]).squared);
  });
  return std::sqrt(*std::max_element(largest.begin(), largest.end()));
}

}  // namespace

double hausdorff(const Work& a, const Work& b) {
  if (a.triangles.empty() && b.triangles.empty()) return 0;
  if (a.triangles.empty() || b.triangles.empty()) return std::numeric_limits<double>::infinity();
  return std::max(one_way(a, b), one_way(b, a));
}

}  // namespace vt
