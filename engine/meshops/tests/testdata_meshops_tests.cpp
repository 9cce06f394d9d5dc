// The surface operations on real meshes: closed tooth surfaces and other closed test meshes stay
// closed and manifold through remeshing and simplification (the Hausdorff distance to the input is
// measured and printed), open intra-oral scans close after repair and hole filling, and every
// readable file, broken ones included, goes through every operation with a sound result.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "mesh/mesh_file.h"
#include "mesh/tests/mesh_test_support.h"
#include "meshops/meshops.h"
#include "meshops/tests/shapes.h"

namespace vt {
namespace {

namespace fs = std::filesystem;
using testing::expect_sound;
using testing::shape_of;

std::optional<Work> read_work(const fs::path& path) {
  const auto mesh = read_mesh(testing::file_bytes(path));
  if (!mesh) return std::nullopt;
  return Work::of(mesh.value());
}

std::vector<fs::path> files_under(const fs::path& folder) {
  std::vector<fs::path> files;
  if (!fs::is_directory(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

double diagonal(const Work& work) {
  Vec3 low = work.positions[0], high = low;
  for (const Vec3& p : work.positions)
    for (int axis = 0; axis < 3; ++axis) low[axis] = std::min(low[axis], p[axis]), high[axis] = std::max(high[axis], p[axis]);
  return std::hypot(high[0] - low[0], high[1] - low[1], high[2] - low[2]);
}

class RealMeshes : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::is_directory(testing::mesh_data())) GTEST_SKIP() << "no test meshes at " << testing::mesh_data();
  }
};

// Closed, manifold inputs among the test meshes: a tooth surface of each size, whose distance to
// the input is bounded, and a 12-triangle cube, whose corners no remeshing at its own edge length
// or halving of its triangles can keep (it must stay closed; its distance is only printed).
struct ClosedInput {
  const char* name;
  bool bounded;
};
const ClosedInput kClosed[] = {
    {"teeth-cbct-maxilla/teeth/tooth_1.stl", true}, {"teeth-cbct-maxilla/teeth/tooth_4.stl", true},
    {"teeth-cbct-maxilla/teeth/tooth_6.stl", true}, {"teeth-cbct-maxilla/teeth/tooth_8.stl", true},
    {"assimp/PLY/cube.ply", false},
};

TEST_F(RealMeshes, RemeshAndSimplifyKeepClosedSurfacesClosedAndClose) {
  for (const auto [name, bounded] : kClosed) {
    const auto input = read_work(testing::mesh_data() / name);
    ASSERT_TRUE(input) << name;
    ASSERT_TRUE(shape_of(*input).closed()) << name;
    const double size = diagonal(*input), edge = mean_edge(*input);
    struct Result {
      const char* what;
      Work mesh;
      double limit;  // on the Hausdorff distance
    };
    const Result results[] = {{"remesh", remesh(*input, true), 0.5 * edge},
                              {"simplify 50%", simplify(*input, 50), 0.005 * size},
                              {"simplify 90%", simplify(*input, 90), 0.02 * size}};
    for (const Result& r : results) {
      expect_sound(r.mesh, name);
      const auto shape = shape_of(r.mesh);
      EXPECT_TRUE(shape.closed()) << name << " " << r.what;
      EXPECT_EQ(shape.pieces, shape_of(*input).pieces) << name << " " << r.what;
      const double distance = hausdorff(r.mesh, *input);
      std::printf("%s %s: %zu -> %zu triangles, Hausdorff %.4f mm (%.3f%% of the diagonal)\n", name, r.what,
                  input->triangle_count(), r.mesh.triangle_count(), distance, 100 * distance / size);
      if (bounded) EXPECT_LT(distance, r.limit) << name << " " << r.what;
    }
  }
}

TEST_F(RealMeshes, IntraOralScansCloseAfterRepairAndFilling) {
  for (const fs::path& path : files_under(testing::mesh_data() / "intraoral-upper")) {
    if (path.extension() != ".ply") continue;
    const auto scan = read_work(path);
    ASSERT_TRUE(scan) << path;
    ASSERT_FALSE(shape_of(*scan).closed()) << path;
    const Work repaired = repair(*scan, kRepairNonManifoldEdges | kRepairInvertedOrientation | kRepairSelfIntersections | kRepairSmallHoles);
    const auto loops = loops_of(repaired, twins(repaired));
    const FilledLoops filled = fill_loops(repaired, loops, FillKind::curved);
    expect_sound(filled.mesh, path.string());
    const auto shape = shape_of(filled.mesh);
    std::printf("%s: %zu loops before repair, %zu after, %zu filled; closed %d\n", path.filename().c_str(),
                shape_of(*scan).loops, loops.size(), filled.patched, int(shape.closed()));
    EXPECT_TRUE(shape.closed()) << path;
    EXPECT_GT(testing::volume6(filled.mesh) * testing::volume6(filled.mesh), 0) << path;
  }
}

// Every readable test file through every operation: the results keep their indices in range and
// their positions finite.
TEST_F(RealMeshes, EveryOperationCopesWithEveryReadableFile) {
  std::size_t tried = 0;
  for (const char* folder : {"assimp", "cgal", "intraoral-upper"}) {
    for (const fs::path& path : files_under(testing::mesh_data() / folder)) {
      const auto input = read_work(path);
      if (!input || input->triangle_count() > 12000) continue;
      ++tried;
      const std::string name = path.filename().string();
      expect_sound(remove_isolated(*input, 25), name + " remove_isolated");
      expect_sound(remesh(*input, true), name + " remesh");
      expect_sound(remesh(*input, false), name + " remesh free");
      expect_sound(simplify(*input, 70), name + " simplify");
      expect_sound(repair(*input, 63), name + " repair");
      expect_sound(fill_loops(*input, loops_of(*input, twins(*input)), FillKind::round).mesh, name + " fill");
      std::vector<uint8_t> painted(input->vertex_count(), 0);
      for (std::size_t v = 0; v < painted.size(); v += 3) painted[v] = 1;
      expect_sound(offset_painted(*input, painted, 0.5, 1.5, true).mesh, name + " offset");
      std::vector<double> field;
      for (const Vec3& p : input->positions) field.push_back(p[0] - input->positions[0][0]);
      expect_sound(split_by_field(*input, field).mesh, name + " split");
      const Defects found = analyse(*input);
      for (uint32_t t : found.self_intersecting_faces) ASSERT_LT(t, input->triangle_count()) << name;
    }
  }
  std::printf("%zu readable files went through every operation\n", tried);
  EXPECT_GT(tried, 20u);
}

}  // namespace
}  // namespace vt
