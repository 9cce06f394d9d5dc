// veltrane-engine volume PATH… [--bin N] [--raw OUT]: builds the CT volume from DICOM files
// and folders, prints its description, and optionally writes its voxels.
#include <iostream>

#include "tools/command.h"
#include "tools/volume_input.h"
#include "wasm/state.h"

namespace vt::tool {

namespace {

int run(const Args& args) {
  VolumeInput input = load_volume_for(args, "volume", unsigned(args.whole("bin", 0, 64, 0)));
  if (input.answer.code != 0) return report_failure(input.answer);
  if (auto raw = args.option("raw")) {
    // Little-endian int16, x fastest, then y, then z.
    const auto& voxels = state().volume->voxels;
    write_file(*raw, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(voxels.data()),
                                              voxels.size() * sizeof(int16_t)));
  }
  std::cout << input.answer.text() << "\n";
  return 0;
}

const bool registered = add_command(
    {"volume", "volume PATH... [--bin N] [--raw OUT]  build the CT volume; --raw writes int16 voxels x-fastest",
     {}, run});

}  // namespace

}  // namespace vt::tool
