// Mesh answers read back from the result buffer, summarised and written as files.
#include "tools/mesh_output.h"

#include <cstring>

#include "base/json.h"
#include "mesh/mesh_file.h"

namespace vt::tool {

namespace {
template <class T>
void copy_out(const std::vector<uint8_t>& bytes, std::size_t& offset, std::vector<T>& out, std::size_t count) {
  out.resize(count);
  if (count) std::memcpy(out.data(), bytes.data() + offset, count * sizeof(T));
  offset += count * sizeof(T);
}
}  // namespace

Mesh mesh_from_answer(const Answer& answer) {
  uint32_t header[3];
  std::memcpy(header, answer.bytes.data(), sizeof header);
  // The header holds the vertex count, the index count and a colour flag. With 10 vertices and 12
  // indices, this reads 30 positions, then 30 normals, then 12 indices.
  const std::size_t vertices = header[0], indices = header[1];
  std::size_t offset = sizeof header;
  Mesh mesh;
  copy_out(answer.bytes, offset, mesh.positions, 3 * vertices);
  copy_out(answer.bytes, offset, mesh.normals, 3 * vertices);
  copy_out(answer.bytes, offset, mesh.indices, indices);
  // Colours, four per vertex, follow only when the flag is nonzero.
  if (header[2]) copy_out(answer.bytes, offset, mesh.colors, 4 * vertices);
  return mesh;
}

std::string mesh_summary(const Mesh& mesh) {
  const auto box = bounding_box(mesh);
  // bounding_box gives six numbers, the low corner then the high one.
  const double low[] = {box[0], box[1], box[2]}, high[] = {box[3], box[4], box[5]};
  std::string corners = "[";
  corners.append(json_array(low)).append(",").append(json_array(high)).append("]");
  return JsonObject()
      .num("vertices", double(mesh.vertex_count()))
      .num("triangles", double(mesh.triangle_count()))
      .raw("bbox", corners)
      .finish();
}

void write_mesh_files(const Args& args, const Mesh& mesh) {
  // Each file is written independently; both are written when both options are given.
  if (auto stl = args.option("stl")) write_file(*stl, write_binary_stl(mesh));
  if (auto ply = args.option("ply")) write_file(*ply, write_binary_ply(mesh));
}

}  // namespace vt::tool
