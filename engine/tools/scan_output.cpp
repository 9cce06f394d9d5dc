/*
 * Helpers for the registration subcommands. They parse a 16-number placement, load mesh files as
 * engine objects, and read answer bytes as doubles. They also format a match as JSON.
 * add_mesh_file exits on any engine failure, so callers only ever receive an id.
 */
#include "tools/scan_output.h"

#include <cstring>
#include <iostream>
#include <sstream>

#include "base/json.h"
#include "register/register.h"
#include "wasm/mesh_exports.h"

namespace vt::tool {

std::array<double, 16> placement_option(const std::string& name, const std::string& text) {
  std::array<double, 16> m{};
  std::stringstream stream(text);
  std::string piece;
  std::size_t count = 0;
  while (std::getline(stream, piece, ',')) {
    char* end = nullptr;
    const double value = std::strtod(piece.c_str(), &end);
    // The count == 16 test rejects a 17th number before it would be written past the array.
    if (piece.empty() || *end != '\0' || count == 16) usage_error("--" + name + " takes 16 numbers: " + text);
    m[count++] = value;
  }
  if (count != 16) usage_error("--" + name + " takes 16 numbers separated by commas (a 4 x 4 matrix, column by column)");
  return m;
}

int32_t add_mesh_file(const std::string& path) {
  const auto bytes = read_file(path);
  Block file(bytes);
  const Answer added = answer(vt_add_mesh(file.data(), file.size()));
  // A negative code is a failure; otherwise the code is the new object's id.
  if (added.code < 0) {
    std::cerr << path << ": " << added.text() << "\n";
    std::exit(1);
  }
  return added.code;
}

std::vector<double> answer_numbers(const Answer& answer) {
  // Trailing bytes short of a whole double are dropped.
  std::vector<double> numbers(answer.bytes.size() / sizeof(double));
  std::memcpy(numbers.data(), answer.bytes.data(), numbers.size() * sizeof(double));
  return numbers;
}

std::string match_json(const std::vector<double>& numbers, std::size_t first) {
  // Twelve numbers from `first` make the pose, then delta and fitness follow, so a match needs 14
  // numbers starting at `first`.
  const auto pose = Rigid::from_numbers(std::span(numbers).subspan(first, 12));
  const auto matrix = pose.placement();
  return JsonObject()
      .raw("matrix", json_array(matrix))
      .num("delta", numbers[first + 12])
      .num("fitness", numbers[first + 13])
      .finish();
}

}  // namespace vt::tool
