// PLY: a text header of elements and properties, then an ASCII or binary
// little-endian body. "vertex" gives positions, normals and colours; "face" gives
// corner lists (fanned) and per-corner texture coordinates. Other data is skipped.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "mesh/readers.h"

namespace vt::mesh_reading {

namespace {

enum class ValueType { I8, U8, I16, U16, I32, U32, F32, F64 };

struct Property {
  std::string name;
  ValueType type = ValueType::F32;
  bool is_list = false;
  // Used only when is_list is set: the type of the list's leading count.
  ValueType count_type = ValueType::U8;
};

struct Element {
  std::string name;
  uint64_t count = 0;
  std::vector<Property> properties;
};

struct Header {
  bool binary = false;
  std::vector<Element> elements;
  // Byte offset of the first body byte, just after "end_header" and its line break.
  std::size_t body_start = 0;
};

std::optional<ValueType> type_named(std::string_view name) {
  static const std::pair<const char*, ValueType> kNames[] = {
      {"char", ValueType::I8},     {"int8", ValueType::I8},    {"uchar", ValueType::U8},
      {"uint8", ValueType::U8},    {"short", ValueType::I16},  {"int16", ValueType::I16},
      {"ushort", ValueType::U16},  {"uint16", ValueType::U16}, {"int", ValueType::I32},
      {"int32", ValueType::I32},   {"uint", ValueType::U32},   {"uint32", ValueType::U32},
      {"float", ValueType::F32},   {"float32", ValueType::F32}, {"double", ValueType::F64},
      {"float64", ValueType::F64}};
  for (const auto& [text, type] : kNames)
    if (name == text) return type;
  return std::nullopt;
}

std::optional<uint64_t> parse_count(std::string_view word) {
  if (!word.empty() && word[0] == '+') word.remove_prefix(1);
  // More than 18 digits is refused so that value * 10 cannot overflow uint64, since 18 nines is
  // below 2^64.
  if (word.empty() || word.size() > 18) return std::nullopt;
  uint64_t value = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + uint64_t(c - '0');
  }
  return value;
}

// Reads one header line into the header; an error text on failure.
std::optional<EngineError> header_line(std::string_view line, Header& header) {
  std::vector<std::string_view> words;
  Words split(line);
  for (auto word = split.next(); !word.empty(); word = split.next()) words.push_back(word);
  // Blank lines, "comment" lines and any other unknown keyword pass without effect.
  if (words.empty()) return std::nullopt;
  // Any format other than these two, including binary_big_endian, is refused as unsupported. The
  // version word after the format is not read.
  if (words[0] == "format" && words.size() >= 2) {
    if (words[1] == "ascii") header.binary = false;
    else if (words[1] == "binary_little_endian") header.binary = true;
    else return EngineError::unsupported("PLY format " + std::string(words[1]));
  } else if (words[0] == "element") {
    auto count = words.size() >= 3 ? parse_count(words[2]) : std::nullopt;
    if (!count) return EngineError::malformed("PLY element count");
    header.elements.push_back({std::string(words[1]), *count, {}});
  } else if (words[0] == "property") {
    if (header.elements.empty()) return EngineError::malformed("PLY property before element");
    Property property;
    // A list needs exactly five words, for example "property list uchar int vertex_indices".
    if (words.size() == 5 && words[1] == "list") {
      auto count_type = type_named(words[2]);
      if (!count_type) return EngineError::malformed("PLY list count type");
      auto item_type = type_named(words[3]);
      if (!item_type) return EngineError::malformed("PLY list type");
      property = {std::string(words[4]), *item_type, true, *count_type};
    } else {
      auto type = words.size() == 3 ? type_named(words[1]) : std::nullopt;
      if (!type) return EngineError::malformed("PLY property type");
      property = {std::string(words[2]), *type, false, ValueType::U8};
    }
    header.elements.back().properties.push_back(std::move(property));
  }
  return std::nullopt;
}

Outcome<Header> read_header(std::span<const uint8_t> bytes) {
  const std::string_view all = as_text(bytes);
  // "end_header" is searched for only within the first 65535 bytes, so a longer header is refused.
  const std::size_t end = all.substr(0, std::min<std::size_t>(all.size(), 65535)).find("end_header");
  if (end == std::string_view::npos) return EngineError::malformed("PLY without end_header");
  // Only the header must be UTF-8; a binary body follows it.
  if (!is_utf8(bytes.first(end))) return EngineError::malformed("PLY header is not text");
  Header header;
  std::optional<EngineError> error;
  for_each_line(all.substr(0, end), [&](std::string_view line) {
    error = header_line(line, header);
    return !error;
  });
  if (error) return *error;
  // Skips any CRs and then one LF, so "end_header\r\n" and "end_header\n" both place the body at
  // the first data byte.
  std::size_t body = end + std::strlen("end_header");
  while (body < all.size() && all[body] == '\r') ++body;
  if (body < all.size() && all[body] == '\n') ++body;
  header.body_start = body;
  return header;
}

// The body's values one at a time, in either encoding.
class BodyReader {
 public:
  // words_ is built over the body even in binary mode, but only text mode reads from it.
  BodyReader(std::span<const uint8_t> body, bool binary) : body_(body), binary_(binary), words_(as_text(body)) {}

  // In ASCII, type is ignored: every value is parsed as a decimal number.
  std::optional<double> next(ValueType type) { return binary_ ? next_binary(type) : next_text(); }

 private:
  std::optional<double> next_text() {
    auto number = parse_number(words_.next());
    if (!number || !std::isfinite(*number)) return std::nullopt;
    return number;
  }

  template <class T>
  std::optional<double> take() {
    // position_ never passes the body's size, so the subtraction cannot wrap. A truncated body
    // gives nullopt.
    if (body_.size() - position_ < sizeof(T)) return std::nullopt;
    T value;
    // memcpy avoids any alignment requirement on the body's bytes.
    std::memcpy(&value, body_.data() + position_, sizeof(T));
    position_ += sizeof(T);
    // Refuses infinite and NaN floats and doubles; integer types always pass.
    if (!std::isfinite(double(value))) return std::nullopt;
    return double(value);
  }

  std::optional<double> next_binary(ValueType type) {
    switch (type) {
      case ValueType::I8: return take<int8_t>();
      case ValueType::U8: return take<uint8_t>();
      case ValueType::I16: return take<int16_t>();
      case ValueType::U16: return take<uint16_t>();
      case ValueType::I32: return take<int32_t>();
      case ValueType::U32: return take<uint32_t>();
      case ValueType::F32: return take<float>();
      case ValueType::F64: return take<double>();
    }
    return std::nullopt;
  }

  std::span<const uint8_t> body_;
  bool binary_;
  Words words_;
  std::size_t position_ = 0;
};

// Where each wanted vertex property sits in the element's property list (-1: absent).
struct VertexLayout {
  int position[3] = {-1, -1, -1};
  int normal[3] = {-1, -1, -1};
  int colour[4] = {-1, -1, -1, -1};

  // Later properties with a wanted name overwrite earlier ones, so the last one wins. List
  // properties are never chosen.
  explicit VertexLayout(const Element& element) {
    for (int i = 0; i < int(element.properties.size()); ++i) {
      const auto& property = element.properties[i];
      if (property.is_list) continue;
      const std::string& n = property.name;
      if (n == "x") position[0] = i;
      if (n == "y") position[1] = i;
      if (n == "z") position[2] = i;
      if (n == "nx") normal[0] = i;
      if (n == "ny") normal[1] = i;
      if (n == "nz") normal[2] = i;
      if (n == "red" || n == "diffuse_red") colour[0] = i;
      if (n == "green" || n == "diffuse_green") colour[1] = i;
      if (n == "blue" || n == "diffuse_blue") colour[2] = i;
      if (n == "alpha") colour[3] = i;
    }
  }
  // Normals need all three components. Colours need red, green and blue, while alpha is optional.
  bool has_normals() const { return normal[0] >= 0 && normal[1] >= 0 && normal[2] >= 0; }
  bool has_colours() const { return colour[0] >= 0 && colour[1] >= 0 && colour[2] >= 0; }
};

struct PlyLists {
  std::vector<float> positions, normals;
  std::vector<uint8_t> colours;
  std::vector<int64_t> corners, corner_uv;
  std::vector<float> uv;
};

constexpr const char* kNumber = "PLY number";

// Reads one property's values (one scalar, or a list) into `values`.
bool read_property(BodyReader& reader, const Property& property, std::vector<double>& values) {
  // values is cleared first, so after a scalar it holds exactly that one value.
  values.clear();
  if (!property.is_list) {
    auto value = reader.next(property.type);
    if (!value) return false;
    values.push_back(*value);
    return true;
  }
  auto count = reader.next(property.count_type);
  // The list count must be a non-negative whole number; a float count such as 2.5 is refused.
  if (!count || *count < 0 || *count != std::floor(*count)) return false;
  for (double i = 0; i < *count; ++i) {
    auto value = reader.next(property.type);
    if (!value) return false;
    values.push_back(*value);
  }
  return true;
}

bool read_vertices(BodyReader& reader, const Element& element, PlyLists& lists) {
  const VertexLayout layout(element);
  // row keeps one value per property: the scalar, or a list's first item, or 0 for an empty list.
  std::vector<double> row(element.properties.size()), values;
  for (uint64_t v = 0; v < element.count; ++v) {
    for (std::size_t p = 0; p < element.properties.size(); ++p) {
      if (!read_property(reader, element.properties[p], values)) return false;
      row[p] = values.empty() ? 0.0 : values[0];
    }
    for (int axis = 0; axis < 3; ++axis) {
      // A missing x, y or z reads as 0 rather than refusing the vertex.
      const double value = layout.position[axis] >= 0 ? row[layout.position[axis]] : 0.0;
      // finite_float refuses values outside float range, for example a double of 1e39.
      if (!finite_float(value)) return false;
      lists.positions.push_back(float(value));
    }
    if (layout.has_normals())
      for (int axis = 0; axis < 3; ++axis) {
        const double value = row[layout.normal[axis]];
        if (!finite_float(value)) return false;
        lists.normals.push_back(float(value));
      }
    if (layout.has_colours())
      for (int channel = 0; channel < 4; ++channel) {
        // A missing alpha gives 255. Values are clamped to [0,255] and then truncated, so 300
        // gives 255 and 12.7 gives 12; a 0 to 1 float colour becomes 0 or 1.
        const double value = layout.colour[channel] >= 0 ? row[layout.colour[channel]] : 255.0;
        lists.colours.push_back(uint8_t(std::clamp(value, 0.0, 255.0)));
      }
  }
  return true;
}

bool read_faces(BodyReader& reader, const Element& element, PlyLists& lists) {
  std::vector<double> values, corners, texcoords;
  for (uint64_t f = 0; f < element.count; ++f) {
    corners.clear();
    texcoords.clear();
    for (const auto& property : element.properties) {
      if (!read_property(reader, property, values)) return false;
      if (!property.is_list) continue;
      // Both index names are accepted. If a face has several matching lists, the last one wins.
      if (property.name == "vertex_indices" || property.name == "vertex_index") corners = values;
      if (property.name == "texcoord") texcoords = values;
    }
    // Corner indices must be non-negative whole numbers, so the conversion to int64 below is
    // defined.
    for (double corner : corners)
      if (corner < 0 || corner != std::floor(corner)) return false;
    for (std::size_t i = 1; i + 1 < corners.size(); ++i)
      for (std::size_t c : {std::size_t(0), i, i + 1}) {
        // Clamped to 1e15 to keep the int64 conversion defined; such an index then fails
        // read_ply's range check.
        lists.corners.push_back(int64_t(std::min(corners[c], 1e15)));
        // The texcoord list holds (u, v) per face corner, so corner c uses items 2c and 2c+1. A
        // short list leaves the later corners without a uv. Each triangle corner appends its own
        // pair, even when corners repeat.
        if (2 * c + 1 < texcoords.size()) {
          lists.corner_uv.push_back(int64_t(lists.uv.size() / 2));
          lists.uv.insert(lists.uv.end(), {float(texcoords[2 * c]), float(texcoords[2 * c + 1])});
        } else {
          lists.corner_uv.push_back(-1);
        }
      }
  }
  return true;
}

// The body has no offsets, so an unwanted element must still be read value by value to reach the
// next one.
bool skip_element(BodyReader& reader, const Element& element) {
  std::vector<double> values;
  for (uint64_t i = 0; i < element.count; ++i)
    for (const auto& property : element.properties)
      if (!read_property(reader, property, values)) return false;
  return true;
}

}  // namespace

Outcome<MeshRead> read_ply(std::span<const uint8_t> bytes) {
  auto header = read_header(bytes);
  if (!header) return Failure(header.error());
  const auto body = bytes.subspan(header->body_start);
  // Only an ASCII body must be UTF-8; a binary body is not checked.
  if (!header->binary && !is_utf8(body)) return EngineError::malformed("PLY body is not text");

  BodyReader reader(body, header->binary);
  PlyLists lists;
  // Elements are read in header order because the body stores them one after another.
  for (const auto& element : header->elements) {
    // An element without properties takes no bytes: its count cannot be checked against the body.
    if (element.properties.empty()) {
      // A vertex element with a count but no properties is refused. Other elements without
      // properties are skipped.
      if (element.name == "vertex" && element.count > 0) return EngineError::malformed("PLY element count");
      continue;
    }
    bool read_ok;
    if (element.name == "vertex") read_ok = read_vertices(reader, element, lists);
    else if (element.name == "face") read_ok = read_faces(reader, element, lists);
    else read_ok = skip_element(reader, element);
    // Any failure inside an element, such as a short body, a non-finite value or a bad list count,
    // reports the same error.
    if (!read_ok) return EngineError::malformed(kNumber);
  }
  const std::size_t vertices = lists.positions.size() / 3;
  // read_faces only stores non-negative corners, so this compares only the upper bound.
  for (int64_t corner : lists.corners)
    if (std::size_t(corner) >= vertices) return EngineError::malformed("PLY face points past the vertices");

  MeshRead read;
  read.mesh.positions = std::move(lists.positions);
  read.mesh.indices.assign(lists.corners.begin(), lists.corners.end());
  // Normals are kept only with one triple per vertex; otherwise they stay empty and read_mesh
  // computes them.
  if (lists.normals.size() == 3 * vertices) read.mesh.normals = std::move(lists.normals);
  if (!lists.colours.empty() && lists.colours.size() == 4 * vertices) {
    read.mesh.colors = std::move(lists.colours);
    read.colours_from_file = true;
  }
  assign_texcoords(read, lists.corner_uv, lists.uv);
  return read;
}

}  // namespace vt::mesh_reading
