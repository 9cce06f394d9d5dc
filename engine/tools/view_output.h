// What the view subcommands share: slab and window options, and grey images written as PNG.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/command.h"
#include "tools/volume_input.h"

namespace vt::tool {

// --thickness MM (0: thin), --mode N, --xray A,B and the required --window C,W.
struct ViewOptions {
  double thickness = 0;
  int32_t mode = 0;
  double xray_a = 0, xray_b = 0;
  double window_centre = 0, window_width = 1;
};
ViewOptions view_options(const Args& args);

// The usage lines of those options.
extern const char* const kViewOptionsUsage;

// Writes a grey-image answer whose header has `header_names` numbers to the PNG file and
// prints {"<name>":<number>,...,"png":"<path>"}; gives the exit code.
int write_grey_answer(const Answer& image, const std::vector<std::string>& header_names,
                      const std::string& png_path);

}  // namespace vt::tool
