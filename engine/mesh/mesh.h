// Triangle meshes held by the engine: positions in mm, one normal per vertex,
// counter-clockwise triangles seen from outside, optional RGBA colours.
#pragma once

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

}  // namespace vt
