// OBJ: "v" positions (with optional colours), "vt" texture coordinates and "f" faces
// with absolute or relative indices, fanned into triangles. Vertices are not welded.
#include <algorithm>
#include <cmath>
#include <limits>

#include "mesh/readers.h"

namespace vt::mesh_reading {

namespace {

struct ObjLists {
  std::vector<float> positions;
  // Four bytes per coloured vertex. read_obj keeps them only when every vertex line had a colour,
  // by comparing the size with 4 × vertex_lines.
  std::vector<uint8_t> colours;
  // Counts the accepted "v" lines. Relative face indices resolve against this count, and
  // read_obj's final range check compares with it.
  std::size_t vertex_lines = 0;
  std::vector<float> uv;            // 2 per "vt" line, NaN when unreadable
  std::vector<int64_t> corners;     // resolved 0-based vertex index per triangle corner
  std::vector<int64_t> corner_uv;   // resolved 0-based uv index per corner, -1 for none
};

// A signed decimal integer, saturated far beyond any count; nullopt if not one.
std::optional<int64_t> parse_integer(std::string_view word) {
  std::size_t i = 0;
  bool negative = false;
  if (i < word.size() && (word[i] == '-' || word[i] == '+')) negative = word[i++] == '-';
  if (i == word.size()) return std::nullopt;
  int64_t value = 0;
  for (; i < word.size(); ++i) {
    if (word[i] < '0' || word[i] > '9') return std::nullopt;
    // Saturates at 2^40 so that a long run of digits cannot overflow int64. A 14-digit word
    // therefore reads as 2^40, and that value then fails the range check.
    value = std::min<int64_t>(value * 10 + (word[i] - '0'), int64_t(1) << 40);
  }
  return negative ? -value : value;
}

// k-th element from 1, or k places from the end of `so_far` when negative. Out of range
// gives -1 for relative indices that reach before the first element.
std::optional<int64_t> resolve(std::string_view word, std::size_t so_far, const char*& error) {
  auto index = parse_integer(word);
  if (!index) {
    error = "an OBJ face index";
    return std::nullopt;
  }
  // OBJ indices count from 1, so 0 names no element.
  if (*index == 0) {
    error = "an OBJ face index of 0";
    return std::nullopt;
  }
  if (*index > 0) return *index - 1;
  // For example, -1 with so_far 10 gives 9, the last element. -12 with so_far 10 gives -2, which
  // read_obj refuses for vertices and read_face ignores for uv.
  return int64_t(so_far) + *index;  // negative when it reaches before the first
}

bool read_vertex(Words& words, ObjLists& lists) {
  double numbers[6];
  std::size_t found = 0;
  for (auto word = words.next(); !word.empty(); word = words.next()) {
    auto number = parse_number(word);
    // Words that are not numbers are skipped, not refused.
    if (!number) continue;
    if (found < 6) numbers[found] = *number;
    ++found;
  }
  if (found < 3) return false;
  for (int axis = 0; axis < 3; ++axis) {
    if (!finite_float(numbers[axis])) return false;
    lists.positions.push_back(float(numbers[axis]));
  }
  ++lists.vertex_lines;
  // With six or more numbers, the fourth to sixth are RGB in [0,1], clamped and scaled; for
  // example, 0.5 gives lround(127.5) = 128. With four or five numbers no colour is added, which
  // later makes the colour count fall short, so the mesh gets no colours at all.
  if (found >= 6) {
    for (int channel = 3; channel < 6; ++channel) {
      if (!std::isfinite(numbers[channel])) return false;
      lists.colours.push_back(uint8_t(std::lround(std::clamp(numbers[channel], 0.0, 1.0) * 255.0)));
    }
    lists.colours.push_back(255);
  }
  return true;
}

void read_texcoord(Words& words, ObjLists& lists) {
  // u starts as NaN so that a "vt" line without numbers gives a NaN pair. v defaults to 0, so "vt
  // 0.3" gives (0.3, 0).
  float uv[2] = {std::numeric_limits<float>::quiet_NaN(), 0.0f};
  std::size_t found = 0;
  for (auto word = words.next(); !word.empty() && found < 2; word = words.next()) {
    auto number = parse_number(word);
    if (!number) continue;
    uv[found++] = std::isfinite(*number) ? float(*number) : std::numeric_limits<float>::quiet_NaN();
  }
  // A NaN v makes the whole pair NaN, so a pair is either fully usable or fully NaN.
  if (std::isnan(uv[1])) uv[0] = uv[1];
  // A pair is appended for every "vt" line, even an unreadable one, so uv indices stay aligned
  // with the count of "vt" lines.
  lists.uv.insert(lists.uv.end(), {uv[0], uv[1]});
}

const char* read_face(Words& words, ObjLists& lists) {
  std::vector<int64_t> face, face_uv;
  for (auto word = words.next(); !word.empty(); word = words.next()) {
    const std::size_t slash = word.find('/');
    const char* error = nullptr;
    // The part before the first slash is the vertex. "7/3/2" gives vertex 7 and uv 3. "7//2" has
    // an empty uv word, so its uv stays -1.
    auto vertex = resolve(word.substr(0, slash), lists.vertex_lines, error);
    if (!vertex) return error;
    int64_t uv = -1;
    if (slash != std::string_view::npos) {
      std::string_view rest = word.substr(slash + 1);
      std::string_view uv_word = rest.substr(0, rest.find('/'));
      if (!uv_word.empty()) {
        auto resolved = resolve(uv_word, lists.uv.size() / 2, error);
        if (!resolved) return error;
        // A well-formed uv index outside the pairs read so far does not refuse the face; it only
        // leaves that corner without a texture coordinate.
        if (*resolved >= 0 && std::size_t(*resolved) < lists.uv.size() / 2) uv = *resolved;
      }
    }
    face.push_back(*vertex);
    face_uv.push_back(uv);
  }
  // Polygons are fanned from the first corner: corners 0, 1, 2 and 3 give triangles (0,1,2) and
  // (0,2,3). A face with fewer than three corners adds nothing.
  for (std::size_t i = 1; i + 1 < face.size(); ++i)
    for (std::size_t corner : {std::size_t(0), i, i + 1}) {
      lists.corners.push_back(face[corner]);
      lists.corner_uv.push_back(face_uv[corner]);
    }
  return nullptr;
}

}  // namespace

Outcome<MeshRead> read_obj(std::span<const uint8_t> bytes) {
  if (!is_utf8(bytes)) return EngineError::malformed("OBJ text is not UTF-8");
  ObjLists lists;
  const char* error = nullptr;
  // The callback returns false to stop at the first line that sets error.
  for_each_line(as_text(bytes), [&](std::string_view line) {
    Words words(line);
    const auto kind = words.next();
    if (kind == "v") {
      if (!read_vertex(words, lists)) error = "an OBJ vertex without three numbers";
    } else if (kind == "vt") {
      read_texcoord(words, lists);
    } else if (kind == "f") {
      error = read_face(words, lists);
    }
    return error == nullptr;
  });
  if (error) return EngineError::malformed(error);
  // Absolute indices may name "v" lines further down the file, so the range check waits until
  // every line has been read. Negative values here are relative indices that reached before the
  // first vertex.
  for (int64_t corner : lists.corners)
    if (corner < 0 || std::size_t(corner) >= lists.vertex_lines)
      return EngineError::malformed("OBJ face points past the vertices");
  if (lists.corners.empty()) return EngineError::empty("an OBJ file without faces");

  MeshRead read;
  read.mesh.positions = std::move(lists.positions);
  read.mesh.indices.assign(lists.corners.begin(), lists.corners.end());
  // A file where only some vertex lines carry colours ends up with no colours at all.
  if (lists.colours.size() == 4 * lists.vertex_lines) {
    read.mesh.colors = std::move(lists.colours);
    read.colours_from_file = true;
  }
  assign_texcoords(read, lists.corner_uv, lists.uv);
  return read;
}

}  // namespace vt::mesh_reading
