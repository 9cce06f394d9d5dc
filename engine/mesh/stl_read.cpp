// STL: binary (50-byte triangle records) and ASCII ("vertex x y z" lines), welded.
#include <array>
#include <cstring>

#include "mesh/readers.h"
#include "mesh/welder.h"

namespace vt::mesh_reading {

namespace {
constexpr const char* kBadVertex = "an STL vertex without three numbers";

// Adds a triangle of welded corners unless two corners merged.
void add_triangle(Mesh& mesh, const uint32_t (&corners)[3]) {
  // Corners welded into the same vertex would form a degenerate triangle, so the triangle is
  // dropped.
  if (corners[0] == corners[1] || corners[1] == corners[2] || corners[0] == corners[2]) return;
  mesh.indices.insert(mesh.indices.end(), {corners[0], corners[1], corners[2]});
}

uint32_t read_u32(const uint8_t* at) {
  uint32_t value;
  std::memcpy(&value, at, 4);
  return value;
}
}  // namespace

Outcome<MeshRead> read_binary_stl(std::span<const uint8_t> bytes) {
  // read_mesh reaches this only after binary_stl_size matched the file size to this count, so
  // every record lies within bytes.
  const std::size_t triangles = read_u32(bytes.data() + 80);
  // Sized from the triangle count, since a closed mesh has about half as many vertices as
  // triangles.
  Welder welder(triangles / 2 + 16);
  MeshRead read;
  read.mesh.indices.reserve(3 * triangles);
  for (std::size_t t = 0; t < triangles; ++t) {
    const uint8_t* record = bytes.data() + 84 + 50 * t;
    float corners[9];
    // Skips the record's 12-byte facet normal and reads the nine corner floats; the trailing 2
    // bytes are ignored.
    std::memcpy(corners, record + 12, sizeof corners);
    uint32_t welded[3];
    for (int c = 0; c < 3; ++c) {
      const float* p = corners + 3 * c;
      if (!finite_float(p[0]) || !finite_float(p[1]) || !finite_float(p[2]))
        return EngineError::malformed(kBadVertex);
      welded[c] = welder.add(p[0], p[1], p[2]);
    }
    add_triangle(read.mesh, welded);
  }
  read.mesh.positions = welder.take_positions();
  return read;
}

// The first three numbers after "vertex", or nullopt.
static std::optional<std::array<float, 3>> vertex_numbers(Words& words) {
  std::array<float, 3> numbers{};
  std::size_t found = 0;
  // Words that are not numbers are skipped, and reading stops after three numbers.
  for (auto word = words.next(); !word.empty() && found < 3; word = words.next()) {
    auto number = parse_number(word);
    if (!number) continue;
    if (!finite_float(*number)) return std::nullopt;
    numbers[found++] = float(*number);
  }
  if (found < 3) return std::nullopt;
  return numbers;
}

Outcome<MeshRead> read_ascii_stl(std::span<const uint8_t> bytes) {
  if (!is_utf8(bytes)) return EngineError::malformed("STL text is not UTF-8");
  Welder welder(1024);
  MeshRead read;
  uint32_t corners[3];
  int corner = 0;
  bool bad_vertex = false;
  for_each_line(as_text(bytes), [&](std::string_view line) {
    Words words(line);
    // Only "vertex" lines matter, so triangles come from counting vertex lines in threes; facet
    // and loop lines are ignored.
    if (words.next() != "vertex") return true;
    auto numbers = vertex_numbers(words);
    if (!numbers) {
      bad_vertex = true;
      return false;
    }
    corners[corner++] = welder.add((*numbers)[0], (*numbers)[1], (*numbers)[2]);
    if (corner == 3) {
      add_triangle(read.mesh, corners);
      corner = 0;
    }
    return true;
  });
  // A trailing one or two vertex lines that never complete a triangle are dropped without an
  // error.
  if (bad_vertex) return EngineError::malformed(kBadVertex);
  read.mesh.positions = welder.take_positions();
  return read;
}

}  // namespace vt::mesh_reading
