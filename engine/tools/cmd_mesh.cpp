// veltrane-engine mesh FILE [--stl OUT] [--ply OUT]: reads an STL, OBJ or PLY file as the
// engine does, prints its counts and bounding box, and optionally writes it again.
#include <iostream>

#include "tools/command.h"
#include "tools/mesh_output.h"
#include "wasm/mesh_exports.h"

namespace vt::tool {

namespace {

int run(const Args& args) {
  if (args.positional().size() != 1) usage_error("mesh needs one mesh file");
  const auto bytes = read_file(args.positional()[0]);
  Block file(bytes);
  const Answer added = answer(vt_add_mesh(file.data(), file.size()));
  if (added.code < 0) return report_failure(added);
  const Mesh mesh = mesh_from_answer(added);
  write_mesh_files(args, mesh);
  std::cout << mesh_summary(mesh) << "\n";
  return 0;
}

const bool registered = add_command(
    {"mesh", "mesh FILE [--stl OUT] [--ply OUT]  read an STL, OBJ or PLY mesh; print counts and bounding box",
     {}, run});

}  // namespace

}  // namespace vt::tool
