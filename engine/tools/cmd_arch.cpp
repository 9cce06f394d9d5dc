// veltrane-engine arch PATH… --jaw mandible|maxilla [--threshold HU] [--labels FILE]: the dental
// arch of a jaw as the engine host's arch value in JSON, with the search that found it
// ("source": labels, traced or dense); --labels installs a label map (one byte per voxel,
// x fastest) as the AI label map first.
#include <cmath>
#include <iostream>
#include <string>

#include "arch/arch.h"
#include "base/json.h"
#include "tools/command.h"
#include "tools/volume_input.h"
#include "wasm/state.h"

namespace vt::tool {

namespace {

Jaw jaw_of(const Args& args) {
  const std::string jaw = args.required("jaw");
  if (jaw == "mandible") return Jaw::mandible;
  if (jaw == "maxilla") return Jaw::maxilla;
  usage_error("--jaw takes mandible or maxilla");
}

const char* source_name(ArchSource source) {
  switch (source) {
    case ArchSource::labels: return "labels";
    case ArchSource::traced: return "traced";
    case ArchSource::dense: return "dense";
  }
  return "";
}

std::string vector_json(const std::array<double, 3>& v) { return json_array(std::span<const double>(v)); }

std::string arch_json(const Arch& arch) {
  std::string points = "[";
  for (std::size_t i = 0; i < arch.points.size(); ++i) {
    if (i) points += ',';
    points += vector_json(arch.points[i]);
  }
  points += "]";
  return JsonObject()
      .num("confidence", arch.confidence)
      .raw("planePoint", vector_json(arch.plane_point))
      .raw("planeNormal", vector_json(arch.plane_normal))
      .raw("points", points)
      .raw("ai", arch.ai ? "true" : "false")
      .str("source", source_name(arch.source))
      .finish();
}

int run(const Args& args) {
  const Jaw jaw = jaw_of(args);
  const double threshold = args.number("threshold").value_or(1500);
  if (!std::isfinite(threshold)) usage_error("--threshold takes a grey level in HU");
  if (auto failed = load_volume_or_report(args, "arch")) return *failed;
  if (auto labels = args.option("labels")) install_labels(*labels);
  const auto found = find_arch(*state().volume, state().ai_label_map, jaw, threshold);
  if (!found) {
    std::cerr << kNoArchMessage << "\n";
    return 1;
  }
  std::cout << arch_json(*found) << "\n";
  return 0;
}

const bool registered = add_command(
    {"arch",
     "arch PATH... --jaw mandible|maxilla [--threshold HU] [--labels FILE]\n"
     "      the dental arch of a jaw (threshold 1500 unless given) and the search that found it;\n"
     "      --labels installs a label map (one byte per voxel) as the AI label map",
     {},
     run});

}  // namespace

}  // namespace vt::tool
