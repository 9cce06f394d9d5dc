// The editable form of a mesh and the way back, and the turning of every triangle.
#include <cmath>

#include "meshops/meshops.h"

namespace vt {

// Reads the flat arrays three floats per vertex and three indices per triangle; colours are taken
// only when there are exactly four per vertex and at least one vertex, so any other length leaves
// the work uncoloured.
Work Work::of(const Mesh& mesh) {
  Work work;
  const std::size_t vertices = mesh.vertex_count();
  work.positions.resize(vertices);
  for (std::size_t v = 0; v < vertices; ++v)
    work.positions[v] = {mesh.positions[3 * v], mesh.positions[3 * v + 1], mesh.positions[3 * v + 2]};
  work.triangles.resize(mesh.triangle_count());
  for (std::size_t t = 0; t < work.triangles.size(); ++t)
    work.triangles[t] = {mesh.indices[3 * t], mesh.indices[3 * t + 1], mesh.indices[3 * t + 2]};
  if (mesh.colors.size() == 4 * vertices && vertices > 0) {
    work.colours.resize(vertices);
    for (std::size_t v = 0; v < vertices; ++v)
      for (int channel = 0; channel < 4; ++channel) work.colours[v][channel] = mesh.colors[4 * v + channel];
  }
  return work;
}

// Drops vertices that no triangle names and numbers the rest in their old order; for example, with
// four vertices and triangles naming only 1, 2 and 3, those become 0, 1 and 2.
Work Work::compacted() const {
  constexpr uint32_t kUnused = 0xFFFFFFFFu;
  std::vector<uint32_t> renumbered(positions.size(), kUnused);
  Work out;
  out.triangles = triangles;
  for (const Triangle& t : triangles)
    for (uint32_t v : t) renumbered[v] = 0;  // in use; numbered below
  uint32_t used = 0;
  for (std::size_t v = 0; v < positions.size(); ++v) {
    if (renumbered[v] == kUnused) continue;
    renumbered[v] = used++;
    out.positions.push_back(positions[v]);
    // Colours are pushed in step with positions so both stay indexed alike.
    if (coloured()) out.colours.push_back(colours[v]);
  }
  for (Triangle& t : out.triangles)
    for (uint32_t& v : t) v = renumbered[v];
  return out;
}

Mesh Work::mesh() const {
  // Compacting first keeps unused vertices out of the mesh.
  const Work used = compacted();
  Mesh mesh;
  const std::size_t vertices = used.vertex_count();
  mesh.positions.resize(3 * vertices);
  for (std::size_t v = 0; v < vertices; ++v)
    for (int axis = 0; axis < 3; ++axis) mesh.positions[3 * v + axis] = float(used.positions[v][axis]);
  if (coloured()) {
    mesh.colors.resize(4 * vertices);
    for (std::size_t v = 0; v < vertices; ++v)
      for (int channel = 0; channel < 4; ++channel) {
        // Rounds, then clamps to a byte: 255.6 rounds to 256 and is stored as 255.
        const float value = std::round(used.colours[v][channel]);
        mesh.colors[4 * v + channel] = uint8_t(value < 0 ? 0 : value > 255 ? 255 : value);
      }
  }
  mesh.indices.resize(3 * used.triangle_count());
  for (std::size_t t = 0; t < used.triangle_count(); ++t)
    for (int k = 0; k < 3; ++k) mesh.indices[3 * t + k] = used.triangles[t][k];
  // Runs last, once positions and indices are filled.
  compute_normals(mesh);
  return mesh;
}

uint32_t Work::add_vertex(const Vec3& position, const Colour& colour) {
  positions.push_back(position);
  // The colour is kept only on a coloured work, so colours and positions stay the same length.
  if (coloured()) colours.push_back(colour);
  return uint32_t(positions.size() - 1);
}

Work flipped(const Work& work) {
  Work out = work;
  // Swapping the second and third corners reverses each triangle's winding, so it faces the other
  // way.
  for (Triangle& t : out.triangles) std::swap(t[1], t[2]);
  return out;
}

}  // namespace vt
