// Mesh files in and out: reading STL (binary and ASCII), OBJ and PLY (ASCII and binary
// little-endian) into a welded Mesh, optionally coloured from a texture, and writing
// binary STL and binary PLY.
//
// Reading refuses what later geometry cannot use: a non-finite coordinate, an index
// past the vertices (or before the first one), a file without triangles. Each refusal
// is an EngineError whose message names the format and the fault.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/error.h"
#include "mesh/mesh.h"

namespace vt {

// RGBA, 8 bits per channel, rows from the top of the image down.
struct Texture {
  std::span<const uint8_t> rgba;
  uint32_t width = 0, height = 0;
  // Width and height both non-zero and at least width x height x 4 bytes.
  bool usable() const;
};

enum class MeshFormat { Ply, BinaryStl, AsciiStl, Obj, Unknown };

// Decides the format from the bytes alone (never from a file name).
MeshFormat detect_mesh_format(std::span<const uint8_t> bytes);

// Reads a mesh file. With a usable texture and texture coordinates in the file, every
// vertex is coloured from its texel. STL vertices closer than about 0.001 mm merge.
Outcome<Mesh> read_mesh(std::span<const uint8_t> bytes, const Texture& texture = {});

// Binary STL: an 80-byte header that does not begin "solid", facet normals from the
// triangles' corners.
std::vector<uint8_t> write_binary_stl(const Mesh& mesh);

// Binary little-endian PLY with positions, normals, colours when the mesh has them,
// and triangles as lists of three int indices.
std::vector<uint8_t> write_binary_ply(const Mesh& mesh);

}  // namespace vt
