// Writing binary STL and binary little-endian PLY.
#include <cmath>
#include <cstring>
#include <string>

#include "mesh/mesh_file.h"

namespace vt {

namespace {

// Appends the raw in-memory bytes of value, so multi-byte numbers come out in the machine's own
// byte order.
template <class T>
void put(std::vector<uint8_t>& out, T value) {
  uint8_t raw[sizeof(T)];
  std::memcpy(raw, &value, sizeof(T));
  out.insert(out.end(), raw, raw + sizeof(T));
}

// Writes the unit normal of (a, b, c) as three floats. It takes the cross product of b - a and c -
// a, worked in double, and divides it by its length; a degenerate triangle of length 0 writes (0,
// 0, 0). Example: a = (0,0,0), b = (1,0,0), c = (0,1,0) gives (0, 0, 1).
void put_unit_face_normal(std::vector<uint8_t>& out, const float* a, const float* b, const float* c) {
  const double ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
  const double vx = c[0] - a[0], vy = c[1] - a[1], vz = c[2] - a[2];
  double n[3] = {uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx};
  const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  for (double component : n) put(out, float(length > 0 ? component / length : 0.0));
}

}  // namespace

std::vector<uint8_t> write_binary_stl(const Mesh& mesh) {
  std::vector<uint8_t> out;
  // 80 header bytes plus a 4-byte count, then 50 bytes per triangle: twelve floats (normal and
  // three corners) and a 2-byte attribute count.
  out.reserve(84 + 50 * mesh.triangle_count());
  std::string header = "Veltrane binary STL";
  // The header must be exactly 80 bytes so the triangle count lands at byte offset 80.
  header.resize(80, ' ');
  out.insert(out.end(), header.begin(), header.end());
  put(out, uint32_t(mesh.triangle_count()));
  for (std::size_t t = 0; t < mesh.triangle_count(); ++t) {
    const float* corners[3];
    // Vertex i's coordinates start at 3 * i in the flat positions array.
    for (int c = 0; c < 3; ++c) corners[c] = &mesh.positions[3 * std::size_t(mesh.indices[3 * t + c])];
    put_unit_face_normal(out, corners[0], corners[1], corners[2]);
    for (const float* corner : corners)
      for (int axis = 0; axis < 3; ++axis) put(out, corner[axis]);
    // The attribute byte count, left at zero.
    put(out, uint16_t(0));
  }
  return out;
}

std::vector<uint8_t> write_binary_ply(const Mesh& mesh) {
  // Normals are written only when there is one per position, and colours only with four bytes per
  // vertex. Each flag adds header properties, and the vertex loop below writes the same fields in
  // the same order, so the two must stay matched.
  const bool normals = mesh.normals.size() == mesh.positions.size();
  const bool colours = mesh.colors.size() == 4 * mesh.vertex_count() && !mesh.colors.empty();
  std::string header = "ply\nformat binary_little_endian 1.0\ncomment Veltrane\nelement vertex " +
                       std::to_string(mesh.vertex_count()) + "\nproperty float x\nproperty float y\nproperty float z\n";
  if (normals) header += "property float nx\nproperty float ny\nproperty float nz\n";
  if (colours) header += "property uchar red\nproperty uchar green\nproperty uchar blue\nproperty uchar alpha\n";
  header += "element face " + std::to_string(mesh.triangle_count()) +
            "\nproperty list uchar int vertex_indices\nend_header\n";
  // The ASCII header starts the buffer, and binary records follow straight after "end_header\n".
  std::vector<uint8_t> out(header.begin(), header.end());
  for (std::size_t v = 0; v < mesh.vertex_count(); ++v) {
    for (int axis = 0; axis < 3; ++axis) put(out, mesh.positions[3 * v + axis]);
    if (normals)
      for (int axis = 0; axis < 3; ++axis) put(out, mesh.normals[3 * v + axis]);
    if (colours) out.insert(out.end(), &mesh.colors[4 * v], &mesh.colors[4 * v] + 4);
  }
  for (std::size_t t = 0; t < mesh.triangle_count(); ++t) {
    // Each face is a one-byte count of 3 and then three 32-bit indices, matching "property list
    // uchar int".
    put(out, uint8_t(3));
    for (int c = 0; c < 3; ++c) put(out, int32_t(mesh.indices[3 * t + c]));
  }
  return out;
}

}  // namespace vt
