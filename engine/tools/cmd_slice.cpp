// veltrane-engine slice PATH…: an oblique slice (thin or a slab) of the CT volume, as PNG.
#include <string>

#include "tools/command.h"
#include "tools/view_output.h"
#include "wasm/view_exports.h"

namespace vt::tool {

namespace {

// The option is spelled "center", and every geometry option is read before the volume is loaded.
int run(const Args& args) {
  const auto centre = args.numbers("center", 3);
  const auto u = args.numbers("u", 3);
  const auto v = args.numbers("v", 3);
  const auto size = args.numbers("size", 2);
  const double pixel = args.numbers("pixel", 1)[0];
  const ViewOptions view = view_options(args);
  const std::string png = args.required("png");
  if (auto failed = load_volume_or_report(args, "slice")) return *failed;
  // u and v give the column and row directions. The size is W,H in mm, and pixel sets the mm per
  // pixel, so the engine derives the pixel counts.
  const Answer image = answer(vt_slice(centre[0], centre[1], centre[2], u[0], u[1], u[2], v[0],
                                       v[1], v[2], size[0], size[1], pixel, view.thickness,
                                       view.mode, view.window_centre, view.window_width,
                                       view.xray_a, view.xray_b));
  // The answer is written as PNG, with width and height as the named header fields.
  return write_grey_answer(image, {"width", "height"}, png);
}

// The usage string is extended with the shared view options.
const bool registered = add_command(
    {"slice",
     std::string("slice PATH... --center x,y,z --u x,y,z --v x,y,z --size W,H --pixel MM ") +
         kViewOptionsUsage +
         "\n      an oblique slice of the CT volume (sizes in mm; columns along u, rows along v)",
     {},
     run});

}  // namespace

}  // namespace vt::tool
