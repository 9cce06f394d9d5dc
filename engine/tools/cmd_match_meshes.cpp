// veltrane-engine match-meshes FIXED MOVING [--start M]: places the MOVING scan on the FIXED one
// (left where it is) and prints {"matrix":[16 numbers, column-major, MOVING → FIXED mm],"delta",
// "fitness"}; --start (16 numbers, column-major) is MOVING's start placement.
#include <iostream>

#include "register/register.h"
#include "tools/command.h"
#include "tools/scan_output.h"
#include "wasm/register_exports.h"

namespace vt::tool {

namespace {

int run(const Args& args) {
  if (args.positional().size() != 2) usage_error("match-meshes needs the FIXED and the MOVING mesh files");
  const int32_t fixed = add_mesh_file(args.positional()[0]);
  const int32_t moving = add_mesh_file(args.positional()[1]);
  const auto identity = Rigid{}.placement();
  const auto start = args.option("start") ? placement_option("start", *args.option("start")) : identity;
  std::vector<double> record(identity.begin(), identity.end());
  record.insert(record.end(), start.begin(), start.end());
  const Answer found = answer(vt_match_meshes(moving, fixed, record.data()));
  if (found.code != 0) return report_failure(found);
  std::cout << match_json(answer_numbers(found)) << "\n";
  return 0;
}

const bool registered = add_command(
    {"match-meshes",
     "match-meshes FIXED MOVING [--start M]  places MOVING on FIXED; prints {\"matrix\",\"delta\",\"fitness\"}\n"
     "      (matrix: 16 numbers, column-major, MOVING -> FIXED mm; --start: MOVING's start placement)",
     {},
     run});

}  // namespace

}  // namespace vt::tool
