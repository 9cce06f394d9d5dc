// Real mesh files: every readable one gives the vertex and triangle counts found by an
// independent count (file headers, face lists, and welding at 0.001 mm done separately);
// the broken ones, and truncated copies of good ones, give a message.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "mesh/mesh_file.h"
#include "mesh/tests/mesh_test_support.h"

namespace vt {
namespace {

using testing::file_bytes;
using testing::mesh_data;

struct Counted {
  const char* file;
  std::size_t vertices, triangles;
};

const Counted kReadable[] = {
    {"assimp/STL/Spider_ascii.stl", 722, 1312},
    {"assimp/STL/Spider_binary.stl", 722, 1312},  // binary with a header beginning "solid"
    {"assimp/STL/Wuson.stl", 2012, 3732},
    {"assimp/STL/sphereWithHole.stl", 146, 285},
    {"assimp/STL/triangle.stl", 3, 1},
    {"assimp/STL/triangle_with_empty_solid.stl", 3, 1},
    {"assimp/STL/triangle_with_two_solids.stl", 6, 2},
    {"assimp/STL/3DSMaxExport.STL", 1042, 2000},
    {"assimp/STL/formatDetection", 3, 1},
    {"assimp/PLY/Wuson.ply", 11184, 3732},
    {"assimp/PLY/cube.ply", 8, 12},
    {"assimp/PLY/cube_binary.ply", 8, 12},
    {"assimp/PLY/cube_uv.ply", 24, 12},
    {"assimp/PLY/float-color.ply", 3, 1},
    {"assimp/OBJ/WusonOBJ.obj", 2117, 3732},
    {"assimp/OBJ/box.obj", 8, 12},
    {"assimp/OBJ/box_longline.obj", 8, 944},
    {"assimp/OBJ/box_mat_with_spaces.obj", 8, 12},
    {"assimp/OBJ/box_without_lineending.obj", 8, 12},
    {"assimp/OBJ/concave_polygon.obj", 64, 64},
    {"assimp/OBJ/cube_mtllib_after_g.obj", 8, 12},
    {"assimp/OBJ/cube_usemtl.obj", 8, 12},
    {"assimp/OBJ/cube_with_vertexcolors.obj", 8, 12},
    {"assimp/OBJ/cube_with_vertexcolors_uni.obj", 8, 12},
    {"assimp/OBJ/empty_mat.obj", 130, 256},
    {"assimp/OBJ/multiple_spaces.obj", 4, 1},
    {"assimp/OBJ/regr_3429812.obj", 4, 4},
    {"assimp/OBJ/space_in_material_name.obj", 64, 64},
    {"assimp/OBJ/spider.obj", 762, 1368},
    {"assimp/OBJ/testmixed.obj", 8, 12},
    {"assimp/invalid/malformed2.obj", 8, 10},  // names a material that does not exist
    {"cgal/pig.stl", 8642, 16848},
    {"cgal/colored_tetra.ply", 4, 4},
    {"teeth-cbct-maxilla/teeth/tooth_1.stl", 16476, 32948},
    {"teeth-cbct-maxilla/teeth/tooth_2.stl", 18024, 36044},
    {"teeth-cbct-maxilla/teeth/tooth_3.stl", 20138, 40272},
    {"teeth-cbct-maxilla/teeth/tooth_4.stl", 12770, 25536},
    {"teeth-cbct-maxilla/teeth/tooth_5.stl", 11986, 23968},
    {"teeth-cbct-maxilla/teeth/tooth_6.stl", 14450, 28896},
    {"teeth-cbct-maxilla/teeth/tooth_7.stl", 13138, 26272},
    {"teeth-cbct-maxilla/teeth/tooth_8.stl", 14256, 28508},
    {"intraoral-upper/Upper012C_missing_12_26_decimated_msn_registered.ply", 5848, 10001},
    {"intraoral-upper/Upper013C_missing_12_21_decimated_msn_registered.ply", 6610, 10001},
    {"intraoral-upper/Upper017C_missing_16_23_decimated_msn_registered.ply", 5611, 10000},
    {"intraoral-upper/Upper021C_missing_16_23_decimated_msn_registered.ply", 5808, 10001},
};

struct Refused {
  const char* file;
  const char* message;
};

const Refused kRefused[] = {
    {"assimp/invalid/empty.obj", "The file is malformed: it is not an STL, PLY or OBJ mesh."},
    {"assimp/invalid/empty.off", "The file is malformed: it is not an STL, PLY or OBJ mesh."},
    {"assimp/invalid/OutOfMemory.off", "The file is malformed: it is not an STL, PLY or OBJ mesh."},
    {"assimp/invalid/empty.ply", "The file is malformed: it is not an STL, PLY or OBJ mesh."},
    // Index 12 of 8 vertices, and a later face with index 0, which is refused on sight.
    {"assimp/invalid/malformed.obj", "The file is malformed: an OBJ face index of 0."},
    // "3.1+e2" is not a number, so that vertex line has two.
    {"assimp/OBJ/number_formats.obj", "The file is malformed: an OBJ vertex without three numbers."},
    {"assimp/OBJ/box_UTF16BE.obj", "The file is malformed: it is not an STL, PLY or OBJ mesh."},
    {"assimp/OBJ/regr01.obj", "The file is malformed: OBJ text is not UTF-8."},
    {"assimp/OBJ/point_cloud.obj", "Nothing to work with: an OBJ file without faces."},
    {"assimp/OBJ/testline.obj", "Nothing to work with: an OBJ file without faces."},
    {"assimp/OBJ/testpoints.obj", "Nothing to work with: an OBJ file without faces."},
    {"assimp/PLY/points.ply", "Nothing to work with: a mesh file without triangles."},
    {"cgal/b9.ply", "Nothing to work with: a mesh file without triangles."},
    // A list property inside the vertex element swallows the next vertex's x as its count.
    {"assimp/PLY/issue623.ply", "The file is malformed: PLY number."},
    // 69 bytes short of the 70051 vertices its header declares.
    {"assimp/PLY/pond.0.ply", "The file is malformed: PLY number."},
};

class MeshTestData : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(mesh_data() / "assimp"))
      GTEST_SKIP() << "mesh test data is absent at " << mesh_data() << "; set VELTRANE_TESTDATA";
  }
};

TEST_F(MeshTestData, EveryReadableFileHasItsCounts) {
  for (const auto& expected : kReadable) {
    SCOPED_TRACE(expected.file);
    auto mesh = read_mesh(file_bytes(mesh_data() / expected.file));
    ASSERT_TRUE(mesh.ok()) << mesh.error();
    EXPECT_EQ(mesh->vertex_count(), expected.vertices);
    EXPECT_EQ(mesh->triangle_count(), expected.triangles);
    EXPECT_EQ(mesh->normals.size(), mesh->positions.size());
  }
}

TEST_F(MeshTestData, EveryBrokenFileIsRefusedWithItsMessage) {
  for (const auto& expected : kRefused) {
    SCOPED_TRACE(expected.file);
    auto mesh = read_mesh(file_bytes(mesh_data() / expected.file));
    ASSERT_FALSE(mesh.ok());
    EXPECT_EQ(mesh.error(), expected.message);
  }
}

TEST_F(MeshTestData, TruncatedCopiesOfCountedFilesAreRefused) {
  // Formats whose header fixes the amount of data: a cut copy cannot pass for whole.
  for (const char* file : {"assimp/STL/Spider_binary.stl", "assimp/STL/Wuson.stl", "cgal/pig.stl",
                           "assimp/PLY/cube.ply", "assimp/PLY/cube_binary.ply", "assimp/PLY/Wuson.ply",
                           "teeth-cbct-maxilla/teeth/tooth_1.stl"}) {
    auto bytes = file_bytes(mesh_data() / file);
    for (std::size_t keep : {bytes.size() / 2, bytes.size() / 3, std::size_t(90), std::size_t(10)}) {
      SCOPED_TRACE(std::string(file) + " cut to " + std::to_string(keep));
      auto mesh = read_mesh(std::span<const uint8_t>(bytes).first(keep));
      ASSERT_FALSE(mesh.ok());
      EXPECT_FALSE(mesh.error().empty());
    }
  }
}


// The corners of every binary STL triangle, as stored in the file.
std::vector<std::array<float, 9>> stl_triangles(const std::vector<uint8_t>& bytes) {
  uint32_t count;
  std::memcpy(&count, bytes.data() + 80, 4);
  std::vector<std::array<float, 9>> triangles(count);
  for (uint32_t t = 0; t < count; ++t) std::memcpy(triangles[t].data(), bytes.data() + 84 + 50 * t + 12, 36);
  return triangles;
}

TEST_F(MeshTestData, BinaryStlThroughTheEngineKeepsItsTriangles) {
  for (const char* file : {"teeth-cbct-maxilla/teeth/tooth_3.stl", "cgal/pig.stl", "assimp/STL/Wuson.stl"}) {
    SCOPED_TRACE(file);
    const auto original = stl_triangles(file_bytes(mesh_data() / file));
    auto mesh = read_mesh(file_bytes(mesh_data() / file));
    ASSERT_TRUE(mesh.ok()) << mesh.error();
    const auto written = stl_triangles(write_binary_stl(*mesh));
    // Welding moves a corner by less than a thousandth of a millimetre and drops only
    // triangles that collapse; these files have none.
    ASSERT_EQ(written.size(), original.size());
    float largest_move = 0;
    for (std::size_t t = 0; t < original.size(); ++t)
      for (int c = 0; c < 9; ++c) largest_move = std::max(largest_move, std::abs(written[t][c] - original[t][c]));
    EXPECT_LT(largest_move, 0.001f);
  }
}

}  // namespace
}  // namespace vt
