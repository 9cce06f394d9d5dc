// Triangle meshes held by the engine: positions in mm, one normal per vertex,
// counter-clockwise triangles seen from outside, optional RGBA colours.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vt {

struct Mesh {
  std::vector<float> positions;   // 3 per vertex
  std::vector<float> normals;     // 3 per vertex; (0,0,0) where undefined
  std::vector<uint32_t> indices;  // 3 per triangle
  std::vector<uint8_t> colors;    // 4 per vertex, or empty

  std::size_t vertex_count() const { return positions.size() / 3; }
  std::size_t triangle_count() const { return indices.size() / 3; }
  bool empty() const { return indices.empty(); }
  std::size_t bytes() const {
    return (positions.size() + normals.size()) * sizeof(float) + indices.size() * sizeof(uint32_t) +
           colors.size();
  }
};

// Sets every vertex normal to the sum of the face normals (b - a) x (c - a) of the
// triangles using it, normalised (larger triangles weigh more); a zero sum stays (0,0,0).
// Linear in the triangle count.
void compute_normals(Mesh& mesh);

// The smallest and largest coordinate along x, y and z: {xmin, ymin, zmin, xmax, ymax, zmax}.
// All zeros for a mesh without vertices.
std::array<float, 6> bounding_box(const Mesh& mesh);

// The volume a closed mesh encloses (divergence theorem, mm³ for mm positions): positive when its
// triangles wind outwards (counter-clockwise seen from outside), negative when they wind inwards.
double signed_volume(const Mesh& mesh);

}  // namespace vt
