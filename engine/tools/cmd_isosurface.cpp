// veltrane-engine isosurface PATH… --iso HU [--stride N] --stl OUT: builds the CT volume
// from DICOM files and folders and writes its iso-surface at the given level.
#include <iostream>

#include "tools/command.h"
#include "tools/mesh_output.h"
#include "tools/volume_input.h"
#include "wasm/surface_exports.h"

namespace vt::tool {

namespace {

int run(const Args& args) {
  const double iso = args.numbers("iso", 1)[0];
  const std::string out = args.required("stl");
  const int stride = args.whole("stride", 1, 64, 1);
  if (auto failed = load_volume_or_report(args, "isosurface")) return *failed;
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
