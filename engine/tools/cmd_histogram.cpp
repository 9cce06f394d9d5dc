// veltrane-engine histogram PATH…: the 64-bin histogram (-1024…3071 HU) of the CT volume
// built from DICOM files and folders.
#include <cstring>
#include <iostream>

#include "tools/command.h"
#include "tools/volume_input.h"
#include "wasm/abi.h"
#include "wasm/volume_exports.h"

namespace vt::tool {

namespace {

int run(const Args& args) {
  if (auto failed = load_volume_or_report(args, "histogram")) return *failed;
  Answer counts = answer(vt_histogram());
  if (counts.code != 0) return report_failure(counts);
  std::cout << "{\"from\":-1024,\"to\":3071,\"counts\":[";
  for (std::size_t i = 0; i + 4 <= counts.bytes.size(); i += 4) {
    uint32_t count;
    std::memcpy(&count, &counts.bytes[i], 4);
    std::cout << (i ? "," : "") << count;
  }
  std::cout << "]}\n";
  return 0;
}

const bool registered = add_command(
    {"histogram", "histogram PATH...  64-bin histogram of the CT volume over -1024..3071 HU", {}, run});

}  // namespace

}  // namespace vt::tool
