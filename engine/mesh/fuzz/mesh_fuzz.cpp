// Fuzz target: any bytes given to the mesh reader give a mesh that keeps the Mesh
// invariants (finite positions, indices below the vertex count) or a message.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "mesh/mesh_file.h"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

void check_mesh(const vt::Mesh& mesh) {
  check(mesh.positions.size() % 3 == 0 && mesh.indices.size() % 3 == 0);
  check(mesh.normals.size() == mesh.positions.size());
  check(mesh.colors.empty() || mesh.colors.size() == 4 * mesh.vertex_count());
  check(!mesh.empty());
  for (float value : mesh.positions) check(std::isfinite(value));
  for (uint32_t index : mesh.indices) check(index < mesh.vertex_count());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  auto plain = vt::read_mesh(bytes);
  if (plain) check_mesh(*plain);
  else check(!plain.error().empty());
  // The same bytes with a 2 x 2 texture, which colours every textured vertex.
  static const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 255};
  auto textured = vt::read_mesh(bytes, {texels, 2, 2});
  if (textured) check_mesh(*textured);
  check(textured.ok() == plain.ok());
  return 0;
}
