// Mesh answers and the mesh exports: byte layouts, object ids, textures and the iso-surface.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "wasm/abi.h"
#include "wasm/mesh_answer.h"
#include "wasm/mesh_exports.h"
#include "wasm/state.h"
#include "wasm/surface_exports.h"

namespace {

// Copies the current answer, so later calls that replace the buffer can't change what is checked.
std::vector<uint8_t> result_bytes() { return {vt_result_ptr(), vt_result_ptr() + vt_result_len()}; }

// memcpy reads a value at any byte offset, without depending on alignment.
template <class T>
T read_at(const std::vector<uint8_t>& bytes, std::size_t offset) {
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof(T));
  return value;
}

// Checks a mesh answer at `offset` against a mesh, field by field; returns its length.
std::size_t expect_mesh_answer(const std::vector<uint8_t>& bytes, std::size_t offset, const vt::Mesh& mesh) {
  // Layout: a u32 vertex count, a u32 index count and a u32 colour flag, then positions and
  // normals at 12 bytes per vertex and indices at 4 bytes each. Colours follow at 4 bytes per
  // vertex only when the flag is 1.
  const uint32_t vertices = read_at<uint32_t>(bytes, offset), indices = read_at<uint32_t>(bytes, offset + 4);
  const bool coloured = read_at<uint32_t>(bytes, offset + 8) == 1;
  EXPECT_EQ(vertices, mesh.vertex_count());
  EXPECT_EQ(indices, mesh.indices.size());
  EXPECT_EQ(coloured, !mesh.colors.empty());
  std::size_t at = offset + 12;
  for (const auto* list : {&mesh.positions, &mesh.normals}) {
    EXPECT_EQ(std::memcmp(bytes.data() + at, list->data(), 12 * vertices), 0);
    at += 12 * vertices;
  }
  EXPECT_EQ(std::memcmp(bytes.data() + at, mesh.indices.data(), 4 * indices), 0);
  at += 4 * indices;
  if (coloured) {
    EXPECT_EQ(std::memcmp(bytes.data() + at, mesh.colors.data(), 4 * vertices), 0);
    at += 4 * vertices;
  }
  return at - offset;
}

// Passes the OBJ-style text through an engine block that is freed right after the call; the
// export's answer, an id or -1, is returned.
int32_t add_text_mesh(const std::string& text, const uint8_t* texture = nullptr, int32_t width = 0,
                      int32_t height = 0) {
  auto* block = static_cast<uint8_t*>(vt_alloc(uint32_t(text.size())));
  std::memcpy(block, text.data(), text.size());
  const int32_t id = vt_add_mesh_textured(block, uint32_t(text.size()), texture, width, height);
  vt_free(block, uint32_t(text.size()));
  return id;
}

// Four vertices, each with an RGB colour after its position, and one texture coordinate used only
// by the face's first corner.
const std::string kColouredQuad = "v 0 0 0 1 0 0\nv 1 0 0 0 1 0\nv 1 1 0 0 0 1\nv 0 1 0 1 1 1\nvt 0 1\nf 1/1 2 3 4\n";

TEST(MeshExports, AddedMeshIsAnsweredAndKeptUnderItsId) {
  vt_reset();
  ASSERT_EQ(add_text_mesh(kColouredQuad), 0);
  const auto bytes = result_bytes();
  const vt::Mesh kept = vt::state().objects.at(0);
  // Colours take 4 bytes per vertex, so the quad's 4 vertices give 16.
  EXPECT_EQ(kept.colors.size(), 16u);
  EXPECT_EQ(expect_mesh_answer(bytes, 0, kept), bytes.size());

  // The malformed face is refused with -1, and the object count stays 1, so a failed add takes no
  // id.
  EXPECT_EQ(add_text_mesh("v 0 0 0\nf 1 1\n"), -1);
  EXPECT_EQ(vt::state().objects.size(), 1u);
  // A 1 x 1 texture colours the textured corner; the others keep their file colour.
  const uint8_t texel[4] = {9, 8, 7, 0};
  ASSERT_EQ(add_text_mesh(kColouredQuad, texel, 1, 1), 1);
  const auto& textured = vt::state().objects.at(1);
  // The texel's alpha of 0 is answered as 255, and the second vertex's file colour 0 1 0 reads as
  // 0, 255, 0, 255.
  EXPECT_EQ(std::vector<uint8_t>(textured.colors.begin(), textured.colors.begin() + 8),
            (std::vector<uint8_t>{9, 8, 7, 255, 0, 255, 0, 255}));
  // A negative side means no texture.
  ASSERT_EQ(add_text_mesh(kColouredQuad, texel, -1, 1), 2);
  EXPECT_EQ(vt::state().objects.at(2).colors, kept.colors);
}

// A list answer is a u32 count, then for each mesh its u32 id, its u32 byte length and its mesh
// answer, then the trailer bytes unchanged. The ids are the caller's (7 and 8), not object ids,
// and the order is the one given.
TEST(MeshExports, MeshListAnswerHoldsIdsLengthsAndTrailer) {
  vt_reset();
  ASSERT_EQ(add_text_mesh(kColouredQuad), 0);
  ASSERT_EQ(add_text_mesh("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"), 1);
  const auto& objects = vt::state().objects;
  const std::pair<uint32_t, const vt::Mesh*> meshes[] = {{7, &objects[1]}, {8, &objects[0]}};
  const uint8_t trailer[3] = {1, 2, 3};
  vt::mesh_list_result(meshes, trailer);
  const auto bytes = result_bytes();
  EXPECT_EQ(read_at<uint32_t>(bytes, 0), 2u);
  std::size_t at = 4;
  for (const auto& [id, mesh] : meshes) {
    EXPECT_EQ(read_at<uint32_t>(bytes, at), id);
    const uint32_t length = read_at<uint32_t>(bytes, at + 4);
    EXPECT_EQ(expect_mesh_answer(bytes, at + 8, *mesh), length);
    at += 8 + length;
  }
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + at, bytes.end()), (std::vector<uint8_t>{1, 2, 3}));
}

// A 12-voxel cube at -1000 HU holds a block of 1500 HU in voxels 3 to 8, so level 600 is crossed
// only around that block.
TEST(SurfaceExports, IsosurfaceAnswersAMeshWithoutKeepingIt) {
  vt_reset();
  vt::Volume volume;
  volume.dims = {12, 12, 12};
  volume.spacing = {0.5, 0.5, 0.5};
  volume.origin = {10, 20, 30};
  volume.voxels.assign(volume.voxel_count(), -1000);
  for (uint32_t k = 3; k < 9; ++k)
    for (uint32_t j = 3; j < 9; ++j)
      for (uint32_t i = 3; i < 9; ++i) volume.voxels[volume.index(i, j, k)] = 1500;
  vt::state().volume = volume;
  // The answer carries no colours (flag 0), so its length is 12 + 24 bytes per vertex + 4 bytes
  // per index.
  ASSERT_EQ(vt_isosurface(600, 0), 0);
  const auto bytes = result_bytes();
  const uint32_t vertices = read_at<uint32_t>(bytes, 0), indices = read_at<uint32_t>(bytes, 4);
  EXPECT_GT(indices, 0u);
  EXPECT_EQ(read_at<uint32_t>(bytes, 8), 0u);
  EXPECT_EQ(bytes.size(), 12 + 24 * std::size_t(vertices) + 4 * std::size_t(indices));
  // Every vertex lies within the box's half-voxel margin, in world millimetres.
  for (uint32_t v = 0; v < vertices; ++v)
    for (int axis = 0; axis < 3; ++axis) {
      const float position = read_at<float>(bytes, 12 + 12 * v + 4 * axis);
      // For x, with origin 10 and spacing 0.5, the bounds are 11 and 14.5: voxel 2 and voxel 9,
      // one voxel outside each face of the block.
      const double low = volume.origin[axis] + 2 * 0.5, high = volume.origin[axis] + 9 * 0.5;
      EXPECT_GE(position, low);
      EXPECT_LE(position, high);
    }
  EXPECT_TRUE(vt::state().objects.empty());
  EXPECT_EQ(vt_isosurface(2000, 1), 0);  // nothing above the level: an empty mesh
  EXPECT_EQ(read_at<uint32_t>(result_bytes(), 4), 0u);
}

}  // namespace
