// veltrane-engine isosurface PATH… --iso HU [--stride N] --stl OUT: builds the CT volume
// from DICOM files and folders and writes its iso-surface at the given level.
#include <iostream>

#include "tools/command.h"
#include "tools/mesh_output.h"
#include "tools/volume_input.h"
#include "wasm/surface_exports.h"

namespace vt::tool {

namespace {

int stride_option(const Args& args) {
  auto stride = args.number("stride");
  if (!stride) return 1;
  if (!(*stride >= 1 && *stride <= 64 && *stride == int(*stride))) usage_error("--stride takes a whole number 1 to 64");
  return int(*stride);
}

int run(const Args& args) {
  if (args.positional().empty()) usage_error("isosurface needs DICOM files or folders");
  const double iso = args.numbers("iso", 1)[0];
  const std::string out = args.required("stl");
  const int stride = stride_option(args);
  VolumeInput input = load_volume(args.positional(), 0);
  if (input.skipped > 0) std::cerr << "Passed over " << input.skipped << " files that are not DICOM images.\n";
  if (input.answer.code != 0) return report_failure(input.answer);
  const Answer surface = answer(vt_isosurface(iso, stride));
  if (surface.code < 0) return report_failure(surface);
  const Mesh mesh = mesh_from_answer(surface);
  write_mesh_files(args, mesh);
  std::cout << mesh_summary(mesh) << "\n";
  return 0;
}

const bool registered = add_command(
    {"isosurface",
     "isosurface PATH... --iso HU [--stride N] --stl OUT  write the CT's iso-surface at HU as binary STL",
     {}, run});

}  // namespace

}  // namespace vt::tool
