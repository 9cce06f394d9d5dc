// Format detection and the common end of every reader: normals, texture, result check.
#include <cstring>

#include "mesh/readers.h"

namespace vt {

namespace {

bool starts_with(std::span<const uint8_t> bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() && std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

bool binary_stl_size(std::span<const uint8_t> bytes) {
  // 84 bytes is the 80-byte header plus the 4-byte triangle count.
  if (bytes.size() < 84) return false;
  uint32_t triangles;
  std::memcpy(&triangles, bytes.data() + 80, 4);
  // The size must match exactly, at 50 bytes per triangle record; for example, 2 triangles require
  // 184 bytes. The uint64 keeps the product from overflowing.
  return uint64_t(triangles) * 50 + 84 == bytes.size();
}

// The first word of the first line that is neither blank nor a "#" comment.
std::string_view first_decisive_word(std::span<const uint8_t> bytes) {
  std::string_view found;
  mesh_reading::for_each_line(mesh_reading::as_text(bytes), [&](std::string_view line) {
    mesh_reading::Words words(line);
    auto word = words.next();
    // Blank lines and lines starting with "#" are passed over.
    if (word.empty() || word[0] == '#') return true;
    found = word;
    return false;
  });
  return found;
}

bool obj_keyword(std::string_view word) {
  for (const char* keyword : {"v", "vn", "vt", "f", "g", "o", "s", "mtllib", "usemtl"})
    if (word == keyword) return true;
  return false;
}

}  // namespace

MeshFormat detect_mesh_format(std::span<const uint8_t> bytes) {
  // Binary STL is tested before "solid" because a binary header may begin with "solid"; the exact
  // size decides. An ASCII STL's first word "solid" is no OBJ keyword, so the OBJ test does not
  // take it.
  if (starts_with(bytes, "ply")) return MeshFormat::Ply;
  if (binary_stl_size(bytes)) return MeshFormat::BinaryStl;
  if (obj_keyword(first_decisive_word(bytes))) return MeshFormat::Obj;
  if (starts_with(bytes, "solid")) return MeshFormat::AsciiStl;
  return MeshFormat::Unknown;
}

Outcome<Mesh> read_mesh(std::span<const uint8_t> bytes, const Texture& texture) {
  using namespace mesh_reading;
  // Starts as a refusal, so the Unknown case returns this error.
  Outcome<MeshRead> read = EngineError::malformed("it is not an STL, PLY or OBJ mesh");
  switch (detect_mesh_format(bytes)) {
    case MeshFormat::Ply: read = read_ply(bytes); break;
    case MeshFormat::BinaryStl: read = read_binary_stl(bytes); break;
    case MeshFormat::AsciiStl: read = read_ascii_stl(bytes); break;
    case MeshFormat::Obj: read = read_obj(bytes); break;
    case MeshFormat::Unknown: break;
  }
  if (!read) return Failure(read.error());
  // Emptiness means no indices. An STL whose triangles all collapse during welding is also refused
  // here.
  if (read->mesh.empty()) return EngineError::empty("a mesh file without triangles");
  // Computed unless the file gave exactly one normal per vertex.
  if (read->mesh.normals.size() != read->mesh.positions.size()) compute_normals(read->mesh);
  bake_texture(*read, texture);
  return std::move(read->mesh);
}

}  // namespace vt
