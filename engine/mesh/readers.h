// The format readers behind read_mesh, and the plain-text helpers they share.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "mesh/mesh.h"
#include "mesh/mesh_file.h"

namespace vt::mesh_reading {

// A mesh as read from a file, before texture baking.
struct MeshRead {
  Mesh mesh;                    // normals filled when the file gave them, else empty
  std::vector<float> texcoords; // (u, v) per vertex, NaN where the file gave none; or empty
  bool colours_from_file = false;
};

Outcome<MeshRead> read_binary_stl(std::span<const uint8_t> bytes);
Outcome<MeshRead> read_ascii_stl(std::span<const uint8_t> bytes);
Outcome<MeshRead> read_obj(std::span<const uint8_t> bytes);
Outcome<MeshRead> read_ply(std::span<const uint8_t> bytes);

// Replaces the colours by texels at the vertices' texture coordinates.
void bake_texture(MeshRead& read, const Texture& texture);

// Texture coordinate of the first corner naming each vertex: corner_texcoord[c] is an
// index into uv pairs or -1.
void assign_texcoords(MeshRead& read, std::span<const int64_t> corner_texcoord,
                      std::span<const float> uv);

bool is_utf8(std::span<const uint8_t> bytes);
std::string_view as_text(std::span<const uint8_t> bytes);

// Calls line(text) for each line, split at '\n' with a trailing '\r' removed.
template <class Line>
void for_each_line(std::string_view text, Line&& line) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view piece = text.substr(start, end - start);
    if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
    if (!line(piece)) return;
    start = end + 1;
  }
}

// Splits at whitespace (space, tab, CR, LF, VT, FF).
class Words {
 public:
  explicit Words(std::string_view text) : text_(text) {}
  // The next word, or an empty view at the end.
  std::string_view next();
  bool done();

 private:
  std::string_view text_;
  std::size_t position_ = 0;
};

bool is_space(char c);

// A whole word read as a decimal number (as strtod would, in the C locale); nullopt
// when the word is not entirely a number. The value may be non-finite.
std::optional<double> parse_number(std::string_view word);

// Whether a float fits the value exactly enough to be a coordinate: finite in float.
inline bool finite_float(double value) {
  return value == value && value >= -3.4028234663852886e38 && value <= 3.4028234663852886e38;
}

}  // namespace vt::mesh_reading
