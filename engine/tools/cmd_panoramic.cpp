// veltrane-engine panoramic PATH…: the CT volume unrolled along a curve, as PNG.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tools/command.h"
#include "tools/view_output.h"
#include "wasm/view_exports.h"

namespace vt::tool {

namespace {

// The curve file: a JSON array of [x, y, z] points, or an object holding one as "points".
std::vector<double> curve_numbers(const std::string& path) {
  // Parsing with exceptions disabled turns invalid JSON into a discarded value. Such a value is
  // neither an object nor an array, so it is reported as holding no array of points.
  const auto bytes = read_file(path);
  auto json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
  if (json.is_object() && json.contains("points")) json = json["points"];
  if (!json.is_array()) usage_error(path + " holds no array of points");
  std::vector<double> numbers;
  for (const auto& point : json) {
    // Each point must be exactly three numbers. They are flattened in x, y, z order, so the point
    // count is numbers.size() / 3.
    if (!point.is_array() || point.size() != 3) usage_error(path + ": each point is [x, y, z]");
    for (const auto& value : point) {
      if (!value.is_number()) usage_error(path + ": each point is [x, y, z]");
      numbers.push_back(value.get<double>());
    }
  }
  return numbers;
}

// The curve file and all options are read and checked before the volume is loaded.
int run(const Args& args) {
  const auto points = curve_numbers(args.required("curve"));
  const auto up = args.numbers("normal", 3);
  const auto range = args.numbers("range", 2);
  const double top = args.numbers("top", 1)[0];
  const double height = args.numbers("height", 1)[0];
  const double pixel = args.numbers("pixel", 1)[0];
  const double offset = args.number("offset").value_or(0);
  const ViewOptions view = view_options(args);
  const std::string png = args.required("png");
  if (auto failed = load_volume_or_report(args, "panoramic")) return *failed;
  // The flattened points are wrapped in a Block, and its data is cast back to doubles for the
  // engine.
  const Block curve{std::span<const double>(points)};
  const Answer image = answer(vt_panoramic(
      reinterpret_cast<const double*>(curve.data()), uint32_t(points.size() / 3), up[0], up[1],
      up[2], range[0], range[1], top, height, pixel, view.thickness, offset, view.mode,
      view.window_centre, view.window_width, view.xray_a, view.xray_b));
  // The image answer is written as PNG, with width, height and length as the named header fields.
  return write_grey_answer(image, {"width", "height", "length"}, png);
}

const bool registered = add_command(
    {"panoramic",
     std::string("panoramic PATH... --curve FILE.json --normal x,y,z --range S0,S1 --top MM "
                 "--height MM --pixel MM [--offset MM] ") +
         kViewOptionsUsage +
         "\n      the CT volume along a curve ([[x,y,z],...]): columns by arc length S0..S1,"
         "\n      rows downward from TOP mm along the normal",
     {},
     run});

}  // namespace

}  // namespace vt::tool
