// Objects back onto the CT grid: which voxel centres each closed surface holds, by counting its
// crossings along +z, and the label volume of jaw bones and numbered teeth.
#include <algorithm>
#include <cmath>

#include "base/pool.h"
#include "resample/resample.h"
#include "segment/segment.h"

namespace vt {

std::vector<uint8_t> inside_voxels(const Volume& volume, const Mesh& mesh) {
  const std::size_t nx = volume.dims[0], ny = volume.dims[1], nz = volume.dims[2];
  std::vector<uint8_t> inside(volume.voxel_count(), 0);
  // An empty mesh, or a volume with a zero dimension, leaves every voxel outside.
  if (mesh.empty() || nx == 0 || ny == 0 || nz == 0) return inside;
  // Vertices in voxel-index coordinates.
  const VoxelFrame frame = VoxelFrame::of(volume);
  std::vector<Vec3> at(mesh.vertex_count());
  for (std::size_t v = 0; v < at.size(); ++v)
    at[v] = frame.index_of({mesh.positions[3 * v], mesh.positions[3 * v + 1], mesh.positions[3 * v + 2]});
  // Where each column (x, y) crosses the surface, by the triangles over it.
  std::vector<std::vector<float>> crossings(nx * ny);
  for (std::size_t f = 0; f < mesh.indices.size(); f += 3) {
    const Vec3* p[3] = {&at[mesh.indices[f]], &at[mesh.indices[f + 1]], &at[mesh.indices[f + 2]]};
    // Twice the signed area of the triangle projected onto xy. Zero means the triangle is edge-on
    // along z and no column crosses it.
    const double det = ((*p[1])[0] - (*p[0])[0]) * ((*p[2])[1] - (*p[0])[1]) -
                       ((*p[2])[0] - (*p[0])[0]) * ((*p[1])[1] - (*p[0])[1]);
    if (det == 0) continue;
    // After the swap the area term is positive, so the edge functions below are positive inside
    // the triangle.
    if (det < 0) std::swap(p[1], p[2]);  // counter-clockwise seen along -z
    double low[2] = {1e300, 1e300}, high[2] = {-1e300, -1e300};
    for (const Vec3* q : p)
      for (int a = 0; a < 2; ++a) low[a] = std::min(low[a], (*q)[a]), high[a] = std::max(high[a], (*q)[a]);
    // Only columns with integer x and y inside the triangle's xy bounds, clamped to the grid, are
    // tested.
    const long x0 = std::max(0L, long(std::ceil(low[0]))), x1 = std::min(long(nx) - 1, long(std::floor(high[0])));
    const long y0 = std::max(0L, long(std::ceil(low[1]))), y1 = std::min(long(ny) - 1, long(std::floor(high[1])));
    for (long y = y0; y <= y1; ++y)
      for (long x = x0; x <= x1; ++x) {
        // Edge functions with a top-left rule: a column through a shared edge counts once.
        double w[3];
        bool inside_all = true;
        for (int e = 0; e < 3 && inside_all; ++e) {
          const Vec3& from = *p[(e + 1) % 3];
          const Vec3& to = *p[(e + 2) % 3];
          const double dx = to[0] - from[0], dy = to[1] - from[1];
          // w[e] is the edge function of the edge opposite corner e, which equals that corner's
          // barycentric weight times the area term.
          w[e] = dx * (double(y) - from[1]) - dy * (double(x) - from[0]);
          // When an edge passes exactly through a column, only the triangle for which it is a top
          // or left edge counts the crossing, so a shared edge is neither missed nor counted
          // twice.
          const bool top_left = dy < 0 || (dy == 0 && dx > 0);
          inside_all = w[e] > 0 || (w[e] == 0 && top_left);
        }
        if (!inside_all) continue;
        const double sum = w[0] + w[1] + w[2];
        // z is interpolated by the barycentric weights; sum equals the positive determinant.
        const double z = (w[0] * (*p[0])[2] + w[1] * (*p[1])[2] + w[2] * (*p[2])[2]) / sum;
        crossings[std::size_t(y) * nx + std::size_t(x)].push_back(float(z));
      }
  }
  // Columns are independent and write disjoint voxels, so they can run in parallel.
  parallel_for(nx * ny, 256, [&](std::size_t begin, std::size_t end) {
    for (std::size_t column = begin; column < end; ++column) {
      auto& list = crossings[column];
      std::sort(list.begin(), list.end());
      // Sorted crossings pair up as entry and exit. An odd last crossing stays unpaired and is
      // ignored.
      for (std::size_t k = 0; k + 1 < list.size(); k += 2) {
        // For example, crossings at 2.3 and 5.8 mark voxels 3, 4 and 5 of this column.
        const long z0 = std::max(0L, long(std::ceil(list[k]))), z1 = std::min(long(nz) - 1, long(std::floor(list[k + 1])));
        for (long z = z0; z <= z1; ++z) inside[std::size_t(z) * nx * ny + column] = 1;
      }
    }
  });
  return inside;
}

std::vector<uint8_t> label_volume(const Volume& volume, std::span<const SegmentObject> objects) {
  std::vector<uint8_t> labels(volume.voxel_count(), 0);
  // Later paints overwrite earlier ones in the order upper bone, mandible, teeth, so a tooth wins
  // over bone where both hold a voxel.
  auto paint = [&](const SegmentObject& object, uint8_t value) {
    const auto inside = inside_voxels(volume, object.mesh);
    for (std::size_t i = 0; i < labels.size(); ++i)
      if (inside[i]) labels[i] = value;
  };
  for (const auto& object : objects)
    if (object.id == 3) paint(object, 1);
  for (const auto& object : objects)
    if (object.id == 1) paint(object, 2);
  // Ids 2 and 4 are never painted. Tooth ids are FDI numbers, which fit in a byte.
  for (const auto& object : objects)
    if (object.id > 4) paint(object, uint8_t(object.id));
  return labels;
}

}  // namespace vt
