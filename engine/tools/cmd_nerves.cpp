// veltrane-engine nerves PATH… [--labels FILE]: the mandibular canals as JSON,
// {"right":[[x,y,z],…],"left":[…],"uncertain":[r,l],"bridged":[[…],[…]],"ai":0|1} in patient mm,
// bridged holding one 0/1 flag per segment of each side; --labels installs a label map (one byte
// per voxel, x fastest) as the AI label map first.
#include <cstring>
#include <iostream>
#include <span>
#include <string>
#include <vector>

#include "base/json.h"
#include "tools/command.h"
#include "tools/volume_input.h"
#include "wasm/nerve_exports.h"

namespace vt::tool {

namespace {

// The numbers are grouped in threes as [x,y,z] arrays. A trailing one or two numbers are dropped,
// and an empty span gives "[]".
std::string points_json(std::span<const double> numbers) {
  std::string out = "[";
  for (std::size_t i = 0; i + 2 < numbers.size(); i += 3) {
    if (i) out += ',';
    out += json_array(numbers.subspan(i, 3));
  }
  return out + "]";
}

// The layout is: right count r, left count l, 3r right coordinates, 3l left coordinates, two
// uncertain flags at index flags, r−1 right and l−1 left bridged flags, and finally the AI flag.
// For r=3 and l=2, flags is 17 and the size must be 17+2+2+1+1 = 23.
std::string nerves_json(const std::vector<double>& n) {
  if (n.size() < 2) usage_error("the engine's nerve answer is malformed");
  const std::size_t r = std::size_t(n[0]), l = std::size_t(n[1]);
  const std::size_t flags = 2 + 3 * (r + l), right_flags = r ? r - 1 : 0, left_flags = l ? l - 1 : 0;
  if (n.size() != flags + 2 + right_flags + left_flags + 1) usage_error("the engine's nerve answer is malformed");
  const std::span<const double> all(n);
  std::string bridged = "[";
  bridged += json_array(all.subspan(flags + 2, right_flags));
  bridged += ',';
  bridged += json_array(all.subspan(flags + 2 + right_flags, left_flags));
  bridged += ']';
  return JsonObject()
      .raw("right", points_json(all.subspan(2, 3 * r)))
      .raw("left", points_json(all.subspan(2 + 3 * r, 3 * l)))
      .raw("uncertain", json_array(all.subspan(flags, 2)))
      .raw("bridged", bridged)
      .num("ai", n.back())
      .finish();
}

int run(const Args& args) {
  if (auto failed = load_volume_or_report(args, "nerves")) return *failed;
  if (auto labels = args.option("labels")) install_labels(*labels);
  const Answer found = answer(vt_nerves());
  if (found.code != 0) return report_failure(found);
  // Integer division drops any trailing partial double before the bytes are copied into the
  // vector.
  std::vector<double> numbers(found.bytes.size() / sizeof(double));
  std::memcpy(numbers.data(), found.bytes.data(), numbers.size() * sizeof(double));
  std::cout << nerves_json(numbers) << "\n";
  return 0;
}

const bool registered = add_command(
    {"nerves",
     "nerves PATH... [--labels FILE]\n"
     "      the mandibular canals (from the label map when --labels installs one, one byte per\n"
     "      voxel, else searched in the CT)",
     {},
     run});

}  // namespace

}  // namespace vt::tool
