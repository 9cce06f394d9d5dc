// veltrane-engine volume PATH… [--bin N] [--crop …] [--flip-z] [--rotate90 AXIS,+|-]
// [--orient 9 numbers] [--raw OUT]: builds the CT volume from DICOM files and folders, applies
// the volume edits in the order given through the engine's exports, prints the final volume's
// description, and optionally writes its voxels.
#include <array>
#include <cmath>
#include <iostream>

#include "tools/command.h"
#include "tools/volume_input.h"
#include "volume/describe.h"
#include "wasm/state.h"
#include "wasm/voi_exports.h"

namespace vt::tool {

namespace {

int32_t crop(const std::string& text) {
  const std::vector<double> box = parse_numbers("crop", text, 6);
  std::array<int32_t, 6> index{};
  for (std::size_t i = 0; i < 6; ++i) {
    if (!(box[i] >= 0 && box[i] <= 4294967295.0 && box[i] == std::floor(box[i])))
      usage_error("--crop takes six whole voxel indices x0,y0,z0,x1,y1,z1");
    index[i] = int32_t(uint32_t(box[i]));  // the export reads them back as unsigned
  }
  return vt_crop(index[0], index[1], index[2], index[3], index[4], index[5]);
}

// AXIS is x, y, z or a number (the engine refuses numbers above 2); the sense + or -.
int32_t rotate90(const std::string& text) {
  const auto comma = text.find(',');
  const std::string axis = text.substr(0, comma), sense = comma == std::string::npos ? "" : text.substr(comma + 1);
  if (axis.empty() || (sense != "+" && sense != "-")) usage_error("--rotate90 takes AXIS,+ or AXIS,-");
  const auto named = std::string("xyz").find(axis);
  const int32_t number = axis.size() == 1 && named != std::string::npos
                             ? int32_t(named)
                             : int32_t(parse_numbers("rotate90", axis, 1)[0]);
  return vt_rotate90(number, sense == "+" ? 1 : 0);
}

int32_t orient(const std::string& text) {
  const std::vector<double> rotation = parse_numbers("orient", text, 9);
  return vt_orient(rotation.data(), 0);
}

// One edit named on the command line, through its export; nothing for other options.
std::optional<int32_t> apply(const std::string& name, const std::string& value) {
  if (name == "crop") return crop(value);
  if (name == "flip-z") return vt_flip_z();
  if (name == "rotate90") return rotate90(value);
  if (name == "orient") return orient(value);
  return std::nullopt;
}

int run(const Args& args) {
  const unsigned bin = unsigned(args.whole("bin", 0, 64, 0));
  VolumeInput input = load_volume_for(args, "volume", bin);
  if (input.answer.code != 0) return report_failure(input.answer);
  std::string description = input.answer.text();
  for (const auto& [name, value] : args.named()) {
    const auto code = apply(name, value);
    if (!code) continue;
    if (*code != 0) return report_failure(answer(*code));
    description = describe(*state().volume, bin);
  }
  if (auto raw = args.option("raw")) {
    // Little-endian int16, x fastest, then y, then z.
    const auto& voxels = state().volume->voxels;
    write_file(*raw, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(voxels.data()),
                                              voxels.size() * sizeof(int16_t)));
  }
  std::cout << description << "\n";
  return 0;
}

const bool registered = add_command(
    {"volume",
     "volume PATH... [--bin N] [--crop x0,y0,z0,x1,y1,z1] [--flip-z] [--rotate90 AXIS,+|-] [--orient 9 numbers] "
     "[--raw OUT]  build the CT volume, apply the edits in the order given (AXIS x, y or z; the orientation a "
     "3x3 rotation row by row); --raw writes int16 voxels x-fastest",
     {"flip-z"}, run});

}  // namespace

}  // namespace vt::tool
