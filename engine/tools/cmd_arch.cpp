// veltrane-engine arch PATH… --jaw mandible|maxilla [--threshold HU] [--labels FILE]: the dental
// arch of a jaw as the engine host's arch value in JSON; --labels installs a label map (one
// byte per voxel, x fastest) as the AI label map first.
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "base/json.h"
#include "tools/command.h"
#include "tools/view_output.h"
#include "wasm/arch_exports.h"
#include "wasm/state.h"

namespace vt::tool {

namespace {

int32_t jaw_flag(const Args& args) {
  const std::string jaw = args.required("jaw");
  if (jaw == "mandible") return 0;
  if (jaw == "maxilla") return 1;
  usage_error("--jaw takes mandible or maxilla");
}

void install_labels(const std::string& path) {
  auto labels = read_file(path);
  if (labels.size() != state().volume->voxel_count())
    usage_error("the label map must hold one byte per voxel of the volume (" +
                std::to_string(state().volume->voxel_count()) + ")");
  state().ai_label_map = std::move(labels);
}

std::string vector_json(const double* v) { return json_array(std::span<const double>(v, 3)); }

std::string arch_json(const std::vector<double>& n) {
  const std::size_t count = n.size() >= 8 ? std::size_t(n[7]) : 0;
  if (n.size() != 9 + 3 * count) usage_error("the engine's arch answer is malformed");
  std::string points = "[";
  for (std::size_t i = 0; i < count; ++i) {
    if (i) points += ',';
    points += vector_json(&n[8 + 3 * i]);
  }
  points += "]";
  return JsonObject()
      .num("confidence", n[0])
      .raw("planePoint", vector_json(&n[1]))
      .raw("planeNormal", vector_json(&n[4]))
      .raw("points", points)
      .raw("ai", n[8 + 3 * count] == 1 ? "true" : "false")
      .finish();
}

int run(const Args& args) {
  const int32_t maxilla = jaw_flag(args);
  const double threshold = args.number("threshold").value_or(1500);
  if (auto failed = load_volume_or_report(args, "arch")) return *failed;
  if (auto labels = args.option("labels")) install_labels(*labels);
  const Answer found = answer(vt_arch(maxilla, threshold));
  if (found.code != 0) return report_failure(found);
  std::vector<double> numbers(found.bytes.size() / sizeof(double));
  std::memcpy(numbers.data(), found.bytes.data(), numbers.size() * sizeof(double));
  std::cout << arch_json(numbers) << "\n";
  return 0;
}

const bool registered = add_command(
    {"arch",
     "arch PATH... --jaw mandible|maxilla [--threshold HU] [--labels FILE]\n"
     "      the dental arch of a jaw (threshold 1500 unless given); --labels installs a label map\n"
     "      (one byte per voxel) as the AI label map",
     {},
     run});

}  // namespace

}  // namespace vt::tool
