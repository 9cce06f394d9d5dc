// veltrane-engine line PATH…: grey values along a segment of the CT volume, as JSON numbers.
#include <algorithm>
#include <cstring>
#include <iostream>

#include "base/json.h"
#include "tools/command.h"
#include "tools/view_output.h"
#include "wasm/view_exports.h"

namespace vt::tool {

namespace {

// The --from, --to and --samples options are read before the volume is loaded, so a bad option is
// reported before any DICOM file is read.
int run(const Args& args) {
  const auto from = args.numbers("from", 3);
  const auto to = args.numbers("to", 3);
  const double samples = args.numbers("samples", 1)[0];
  if (auto failed = load_volume_or_report(args, "line")) return *failed;
  // The sample count is clamped to -1…1e9 before the int32 conversion, so a huge count still fits:
  // 5e12 reaches the engine as 1000000000.
  const Answer values = answer(vt_sample_line(from[0], from[1], from[2], to[0], to[1], to[2],
                                              int32_t(std::clamp(samples, -1.0, 1e9))));
  if (values.code != 0) return report_failure(values);
  std::cout << "[";
  // The answer holds packed floats, and memcpy reads each one without needing alignment. The loop
  // stops at the last whole float, so trailing bytes are ignored, and the first value (i == 0)
  // gets no comma.
  for (std::size_t i = 0; i + sizeof(float) <= values.bytes.size(); i += sizeof(float)) {
    float value;
    std::memcpy(&value, &values.bytes[i], sizeof value);
    std::cout << (i ? "," : "") << json_num(value);
  }
  std::cout << "]\n";
  return 0;
}

// The empty third field is the list of bare switch options, which this command does not have.
const bool registered = add_command(
    {"line",
     "line PATH... --from x,y,z --to x,y,z --samples N\n"
     "      grey values at N evenly spaced points from one position to another (-1024 outside)",
     {},
     run});

}  // namespace

}  // namespace vt::tool
