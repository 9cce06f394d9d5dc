// The mesh answer (counts, colour flag, positions, normals, indices, colours) and the
// mesh-list answer (count, then id, byte length and mesh answer per mesh, then a trailer).
#include "wasm/mesh_answer.h"

#include "wasm/answer.h"

namespace vt {

namespace {

// Colours count only when there are exactly four bytes per vertex; with any other size they are
// left out of the answer.
bool has_colours(const Mesh& mesh) { return !mesh.colors.empty() && mesh.colors.size() == 4 * mesh.vertex_count(); }

// Must match append_mesh byte for byte, because mesh_list_result writes this as each entry's
// length: 12 header bytes, 12 for positions and 12 for normals per vertex, and 4 per index.
// Example: 100 vertices, 150 indices and colours give 12 + 2400 + 600 + 400 = 3412 bytes.
std::size_t mesh_answer_size(const Mesh& mesh) {
  return 12 + 24 * mesh.vertex_count() + 4 * mesh.indices.size() + (has_colours(mesh) ? 4 * mesh.vertex_count() : 0);
}

void append_u32(std::vector<uint8_t>& out, uint32_t value) {
  append_numbers(out, std::span<const uint32_t>(&value, 1));
}

void append_mesh(std::vector<uint8_t>& out, const Mesh& mesh) {
  const bool colours = has_colours(mesh);
  append_u32(out, uint32_t(mesh.vertex_count()));
  append_u32(out, uint32_t(mesh.indices.size()));
  append_u32(out, colours ? 1 : 0);
  append_numbers(out, std::span<const float>(mesh.positions));
  if (mesh.normals.size() == mesh.positions.size()) {
    append_numbers(out, std::span<const float>(mesh.normals));
  } else {
    // Filling with zeros keeps the normals block the same size as the positions, so the size
    // mesh_answer_size predicted stays right.
    out.resize(out.size() + 4 * mesh.positions.size(), 0);  // zero normals: none defined
  }
  append_numbers(out, std::span<const uint32_t>(mesh.indices));
  if (colours) out.insert(out.end(), mesh.colors.begin(), mesh.colors.end());
}

}  // namespace

int mesh_result(const Mesh& mesh) {
  std::vector<uint8_t> out;
  out.reserve(mesh_answer_size(mesh));
  append_mesh(out, mesh);
  return ok(std::move(out));
}

// Sizes are summed first so that the whole answer is reserved once. Each entry's byte length lets
// a reader step from one entry to the next without parsing the mesh.
int mesh_list_result(std::span<const std::pair<uint32_t, const Mesh*>> meshes, std::span<const uint8_t> trailer) {
  std::size_t size = 4 + trailer.size();
  for (const auto& [id, mesh] : meshes) size += 8 + mesh_answer_size(*mesh);
  std::vector<uint8_t> out;
  out.reserve(size);
  append_u32(out, uint32_t(meshes.size()));
  for (const auto& [id, mesh] : meshes) {
    append_u32(out, id);
    append_u32(out, uint32_t(mesh_answer_size(*mesh)));
    append_mesh(out, *mesh);
  }
  out.insert(out.end(), trailer.begin(), trailer.end());
  return ok(std::move(out));
}

}  // namespace vt
