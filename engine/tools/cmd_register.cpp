// veltrane-engine register PATH… --scan FILE --jaw upper|lower|other [--start M] [--scan …]:
// places intra-oral scans in the CBCT the paths hold, all scans together as the application
// does, and prints for each scan, in order, {"matrix":[16 numbers, column-major, scan → patient
// mm],"delta","fitness"}. A scan given --start (16 numbers, a column-major placement) is
// refined from there instead.
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "register/register.h"
#include "tools/command.h"
#include "tools/scan_output.h"
#include "tools/volume_input.h"
#include "wasm/register_exports.h"

namespace vt::tool {

namespace {

struct ScanArgument {
  std::string file;
  std::optional<uint32_t> jaw;
  std::optional<std::array<double, 16>> start;
};

uint32_t jaw_code(const std::string& jaw) {
  if (jaw == "upper") return 1;
  if (jaw == "lower") return 2;
  if (jaw == "other") return 0;
  usage_error("--jaw takes upper, lower or other");
}

// The --scan options, each with the --jaw and --start that follow it.
std::vector<ScanArgument> scan_arguments(const Args& args) {
  std::vector<ScanArgument> scans;
  for (const auto& [name, value] : args.options()) {
    if (name == "scan") {
      scans.push_back({value, std::nullopt, std::nullopt});
      continue;
    }
    if (name != "jaw" && name != "start") continue;
    if (scans.empty()) usage_error("--" + name + " belongs after the --scan it describes");
    if (name == "jaw") scans.back().jaw = jaw_code(value);
    if (name == "start") scans.back().start = placement_option(name, value);
  }
  if (scans.empty()) usage_error("register needs at least one --scan FILE --jaw upper|lower|other");
  for (const auto& scan : scans)
    if (!scan.jaw) usage_error("--scan " + scan.file + " needs its --jaw");
  return scans;
}

int run(const Args& args) {
  const auto scans = scan_arguments(args);
  if (auto failed = load_volume_or_report(args, "register")) return *failed;
  std::vector<uint32_t> ids, automatic_ids, automatic_jaws;
  for (const auto& scan : scans) {
    ids.push_back(uint32_t(add_mesh_file(scan.file)));
    if (!scan.start) {
      automatic_ids.push_back(ids.back());
      automatic_jaws.push_back(*scan.jaw);
    }
  }
  std::vector<double> automatic;
  if (!automatic_ids.empty()) {
    const Answer placed = answer(vt_register(automatic_ids.data(), automatic_jaws.data(), uint32_t(automatic_ids.size())));
    if (placed.code != 0) return report_failure(placed);
    automatic = answer_numbers(placed);
  }
  std::size_t next_automatic = 0;
  for (std::size_t i = 0; i < scans.size(); ++i) {
    if (!scans[i].start) {
      std::cout << match_json(automatic, 14 * next_automatic++) << "\n";
      continue;
    }
    const auto start = Rigid::from_placement(*scans[i].start).numbers();
    const Answer refined = answer(vt_refine(int32_t(ids[i]), start.data()));
    if (refined.code != 0) return report_failure(refined);
    std::cout << match_json(answer_numbers(refined)) << "\n";
  }
  return 0;
}

const bool registered = add_command(
    {"register",
     "register PATH... --scan FILE --jaw upper|lower|other [--start M] [--scan FILE --jaw ... ]\n"
     "      places intra-oral scans in the CBCT; prints {\"matrix\",\"delta\",\"fitness\"} per scan\n"
     "      (matrix: 16 numbers, column-major, scan -> patient mm); a scan with --start (16\n"
     "      numbers, column-major) is refined from that placement instead",
     {},
     run});

}  // namespace

}  // namespace vt::tool
