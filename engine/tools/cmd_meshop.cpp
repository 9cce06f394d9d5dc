// veltrane-engine meshop FILE OPERATION [options] --out FILE.stl|.ply: runs one surface operation
// on a mesh file, writes the result and prints its counts, whether it is closed, and the time the
// operation took (with the defect counts for analyse).
#include <chrono>
#include <iostream>

#include "base/json.h"
#include "mesh/mesh_file.h"
#include "meshops/meshops.h"
#include "tools/command.h"

namespace vt::tool {

namespace {

// This text is registered as the command's help and describes each operation's options.
constexpr const char* kUsage =
    "meshop FILE OPERATION [options] --out FILE.stl|.ply  run a surface operation: remove-isolated [--ratio %], "
    "remesh [--edge MM] [--free-border], simplify --ratio KEPT (0-1), analyse, repair [--flags N], "
    "fill-holes [--mode flat|curved|round], offset --mm D [--transition MM] [--paint X,Y,Z,R]";

// With no --mode the fill is curved. Any other text is a usage error, so the function never falls
// off its end with a value.
FillKind fill_kind(const Args& args) {
  const std::string mode = args.option("mode").value_or("curved");
  if (mode == "flat") return FillKind::flat;
  if (mode == "curved") return FillKind::curved;
  if (mode == "round") return FillKind::round;
  usage_error("--mode takes flat, curved or round");
}

// Every vertex painted, or those within the ball --paint X,Y,Z,R.
std::vector<uint8_t> painted(const Args& args, const Work& work) {
  // Without --paint the mask is all ones, one byte per vertex. With it, only the vertices that
  // vertices_near returns for centre X,Y,Z and radius R are set to 1.
  if (!args.option("paint")) return std::vector<uint8_t>(work.vertex_count(), 1);
  const auto ball = args.numbers("paint", 4);
  std::vector<uint8_t> mask(work.vertex_count(), 0);
  for (uint32_t v : vertices_near(work, {ball[0], ball[1], ball[2]}, ball[3], {0, 0, 0})) mask[v] = 1;
  return mask;
}

using Counts = std::vector<std::pair<std::string, double>>;

// This dispatches on the operation name. Only analyse and fill-holes fill counts, so the other
// operations add no extra report fields.
Work run_operation(const std::string& operation, const Args& args, const Work& work, Counts& counts) {
  if (operation == "remove-isolated") return remove_isolated(work, args.number("ratio").value_or(25));
  // --free-border is a switch that turns the first remesh argument off. A missing --edge passes 0.
  if (operation == "remesh") return remesh(work, !args.has("free-border"), args.number("edge").value_or(0));
  if (operation == "simplify") {
    const double kept = args.numbers("ratio", 1)[0];
    // The negated test also rejects NaN. The kept share becomes a percentage removed, so --ratio
    // 0.25 passes 75 to simplify.
    if (!(kept >= 0 && kept <= 1)) usage_error("--ratio takes the share of triangles kept, 0 to 1");
    return simplify(work, 100 * (1 - kept));
  }
  if (operation == "analyse") {
    // analyse returns the mesh unchanged and reports only the size of each defect list.
    const Defects found = analyse(work);
    counts = {{"nonManifoldPairs", double(found.non_manifold_edges.size())},
              {"invertedFaces", double(found.inverted_faces.size())},
              {"selfIntersectingFaces", double(found.self_intersecting_faces.size())},
              {"highCurvatureAreas", double(found.high_curvature_areas.size())},
              {"creasedEdges", double(found.creased_edges.size())},
              {"smallHoles", double(found.small_holes.size())}};
    return work;
  }
  // --flags must be 0 to 63. The default is 1|2|4|32, which is 39.
  if (operation == "repair") return repair(work, unsigned(args.whole("flags", 0, 63, 1 | 2 | 4 | 32)));
  if (operation == "fill-holes") {
    // Holes are the boundary loops found through the twin table. With 5 loops of which 3 are
    // patched, the report gives holesFilled 3 and holesLeft 2.
    const auto loops = loops_of(work, twins(work));
    const FilledLoops filled = fill_loops(work, loops, fill_kind(args));
    counts = {{"holesFilled", double(filled.patched)}, {"holesLeft", double(loops.size() - filled.patched)}};
    return filled.mesh;
  }
  if (operation == "offset") {
    const auto mask = painted(args, work);
    // --mm is required and --transition defaults to 1.5. Only the mesh of the offset result is
    // kept.
    return offset_painted(work, mask, args.numbers("mm", 1)[0], args.number("transition").value_or(1.5), false).mesh;
  }
  usage_error("unknown operation " + operation + " (see meshop --help)");
}

int run(const Args& args) {
  if (args.positional().size() != 2) usage_error("meshop needs a mesh file and an operation");
  const std::string out = args.required("out");
  // The output format comes from an exact, case-sensitive suffix, so "out.PLY" is rejected by the
  // check below.
  const bool ply = out.size() >= 4 && out.compare(out.size() - 4, 4, ".ply") == 0;
  if (!ply && !(out.size() >= 4 && out.compare(out.size() - 4, 4, ".stl") == 0)) usage_error("--out must end in .stl or .ply");
  const auto bytes = read_file(args.positional()[0]);
  auto mesh = read_mesh(bytes);
  if (!mesh) {
    std::cerr << mesh.error() << "\n";
    return 1;
  }
  const Work input = Work::of(*mesh);
  Counts counts;
  // The timing covers only the operation, not reading, converting or writing the mesh.
  const auto start = std::chrono::steady_clock::now();
  const Work result = run_operation(args.positional()[1], args, input, counts);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const Mesh written = result.mesh();
  write_file(out, ply ? write_binary_ply(written) : write_binary_stl(written));
  // The statistics are recomputed from the mesh as written, so they describe the output file
  // rather than the working structure.
  const Work compact = Work::of(written);
  const auto twin = twins(compact);
  std::size_t border_edges = 0, non_manifold = 0;
  // Each twin entry equal to one of the two sentinels adds one to its counter; the comparison
  // results are added as 0 or 1.
  for (uint32_t t : twin) border_edges += t == kBorderEdge, non_manifold += t == kNonManifoldEdge;
  JsonObject report;
  report.num("vertices", double(written.vertex_count()))
      .num("triangles", double(written.triangle_count()))
      .num("boundaryLoops", double(loops_of(compact, twin).size()))
      .num("nonManifoldEdges", double(non_manifold))
      .raw("closed", border_edges == 0 && non_manifold == 0 && !written.empty() ? "true" : "false")
      .num("seconds", seconds);
  // Operation-specific counts are appended after the fixed fields, in the order run_operation
  // stored them.
  for (const auto& [name, count] : counts) report.num(name, count);
  std::cout << report.finish() << "\n";
  return 0;
}

// free-border is listed here because run_operation only tests whether it is present and never
// reads a value for it.
const bool registered = add_command({"meshop", kUsage, {"free-border"}, run});

}  // namespace

}  // namespace vt::tool
