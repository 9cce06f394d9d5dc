// Area-weighted vertex normals and the bounding box.
#include <algorithm>
#include <cmath>

#include "mesh/mesh.h"

namespace vt {

void compute_normals(Mesh& mesh) {
  // The sums are laid out like positions, three per vertex, so vertex v's x, y and z sums sit at
  // 3v, 3v+1 and 3v+2. They are doubles so that many small face normals add up without float
  // rounding.
  std::vector<double> sums(mesh.positions.size(), 0.0);
  const auto& p = mesh.positions;
  for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    // a, b and c are offsets into positions (three times the vertex index), not vertex indices.
    // They also serve directly as offsets into sums.
    const std::size_t a = 3 * std::size_t(mesh.indices[t]), b = 3 * std::size_t(mesh.indices[t + 1]),
                      c = 3 * std::size_t(mesh.indices[t + 2]);
    const double ux = p[b] - p[a], uy = p[b + 1] - p[a + 1], uz = p[b + 2] - p[a + 2];
    const double vx = p[c] - p[a], vy = p[c + 1] - p[a + 1], vz = p[c + 2] - p[a + 2];
    // The cross product is not normalised; its length is twice the triangle's area, which is how
    // larger triangles weigh more. For example, u=(2,0,0) and v=(0,1,0) give n=(0,0,2).
    const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    for (std::size_t corner : {a, b, c}) {
      sums[corner] += nx;
      sums[corner + 1] += ny;
      sums[corner + 2] += nz;
    }
  }
  // Every normal is reset first, so a vertex that no triangle uses, or whose sums cancel out,
  // keeps (0,0,0).
  mesh.normals.assign(mesh.positions.size(), 0.0f);
  for (std::size_t v = 0; v + 2 < sums.size(); v += 3) {
    const double length = std::sqrt(sums[v] * sums[v] + sums[v + 1] * sums[v + 1] + sums[v + 2] * sums[v + 2]);
    // Written as !(length > 0) so that a NaN length is skipped too, not only a zero length.
    if (!(length > 0) || !std::isfinite(length)) continue;
    for (std::size_t axis = 0; axis < 3; ++axis) mesh.normals[v + axis] = float(sums[v + axis] / length);
  }
}

std::array<float, 6> bounding_box(const Mesh& mesh) {
  // Fewer than three floats holds no whole vertex, so the box is all zeros.
  if (mesh.positions.size() < 3) return {0, 0, 0, 0, 0, 0};
  // Both the minimum and the maximum start at the first vertex, so no sentinel infinities are
  // needed.
  std::array<float, 6> box{mesh.positions[0], mesh.positions[1], mesh.positions[2],
                           mesh.positions[0], mesh.positions[1], mesh.positions[2]};
  for (std::size_t v = 0; v + 2 < mesh.positions.size(); v += 3)
    for (std::size_t axis = 0; axis < 3; ++axis) {
      box[axis] = std::min(box[axis], mesh.positions[v + axis]);
      box[axis + 3] = std::max(box[axis + 3], mesh.positions[v + axis]);
    }
  return box;
}

double signed_volume(const Mesh& mesh) {
  const auto& p = mesh.positions;
  double sum = 0;
  for (std::size_t f = 0; f < mesh.indices.size(); f += 3) {
    const float* a = &p[3 * mesh.indices[f]];
    const float* b = &p[3 * mesh.indices[f + 1]];
    const float* c = &p[3 * mesh.indices[f + 2]];
    // This is a · (b × c), six times the signed volume of the tetrahedron from the origin to the
    // triangle. Over a closed mesh the origin's position cancels out, and the division by 6
    // follows the loop.
    sum += double(a[0]) * (double(b[1]) * c[2] - double(b[2]) * c[1]) +
           double(a[1]) * (double(b[2]) * c[0] - double(b[0]) * c[2]) +
           double(a[2]) * (double(b[0]) * c[1] - double(b[1]) * c[0]);
  }
  return sum / 6;
}

}  // namespace vt
