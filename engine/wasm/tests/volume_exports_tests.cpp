// The volume exports: building from DICOM files through the export layer, what a build
// keeps and drops in the engine state, and real series checked against their own tags.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "wasm/abi.h"
#include "wasm/dicom_exports.h"
#include "wasm/state.h"
#include "wasm/volume_exports.h"

namespace {

using Json = nlohmann::json;

// Reads the result buffer as text, which is how failure messages and the volume description come
// back.
std::string result_text() {
  return std::string(reinterpret_cast<const char*>(vt_result_ptr()), vt_result_len());
}

std::filesystem::path testdata() {
  const char* root = std::getenv("VELTRANE_TESTDATA");
  // The VELTRANE_TESTDATA environment variable overrides the compiled-in default folder.
  return root ? root : VT_DEFAULT_TESTDATA;
}

// Queues the files that hold images (a folder's DICOMDIR and licence are passed over).
void add_files(const std::vector<std::filesystem::path>& paths) {
  for (const auto& path : paths) {
    std::ifstream stream(path, std::ios::binary);
    std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(stream), {});
    auto size = uint32_t(bytes.size());
    // The file is copied into a block from vt_alloc, as the exports expect their input in engine
    // memory. The block is freed with the same size it was allocated with.
    auto* block = static_cast<uint8_t*>(vt_alloc(size));
    std::memcpy(block, bytes.data(), size);
    // vt_dicom_header filters the files: only those whose header reads are queued, and each of
    // those must queue without error.
    if (vt_dicom_header(block, size) == 0) EXPECT_EQ(vt_add_dicom(block, size), 0) << result_text();
    vt_free(block, size);
  }
}

std::vector<std::filesystem::path> folder_files(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path());
  // Sorting makes the order files are queued in the same on every run and system.
  std::sort(files.begin(), files.end());
  return files;
}

// Builds the volume from the files; the description, or null after a failure.
Json build(const std::vector<std::filesystem::path>& paths, int32_t bin = 0) {
  // The reset drops any earlier volume and queue. The bin factor is set before the files are
  // queued.
  vt_reset();
  vt_dicom_bin(bin);
  add_files(paths);
  // A failed build is reported through ADD_FAILURE with the engine's message. It returns null,
  // which callers check with ASSERT_FALSE(is_null).
  if (vt_build_volume() != 0) {
    ADD_FAILURE() << result_text();
    return nullptr;
  }
  return Json::parse(result_text());
}

#define REQUIRE_FOLDER(path)                                                  \
  if (!std::filesystem::is_directory(path)) GTEST_SKIP() << "no test data at " << (path)

const std::filesystem::path kPhantom = testdata() / "dicom/ct-skull-phantom-1mm";

// The series' own tags (all 140 files agree): Pixel Spacing 0.451171875\0.451171875,
// Image Orientation 1\0\0\0\1\0, Image Position -115.5\-1.85\z for z = 694.21 … 833.21 in
// steps of 1, Modality CT.
TEST(VolumeExports, PhantomSeriesMatchesItsTags) {
  REQUIRE_FOLDER(kPhantom);
  Json volume = build(folder_files(kPhantom));
  ASSERT_FALSE(volume.is_null());
  // 140 single-frame files give 140 slices. The z spacing of 1 comes from the position step, and
  // the origin is the first position.
  EXPECT_EQ(volume["dims"], Json::parse("[512,512,140]"));
  EXPECT_DOUBLE_EQ(volume["spacing"][0].get<double>(), 0.451171875);
  EXPECT_DOUBLE_EQ(volume["spacing"][1].get<double>(), 0.451171875);
  EXPECT_NEAR(volume["spacing"][2].get<double>(), 1.0, 1e-9);
  EXPECT_DOUBLE_EQ(volume["origin"][0].get<double>(), -115.5);
  EXPECT_DOUBLE_EQ(volume["origin"][1].get<double>(), -1.85);
  EXPECT_DOUBLE_EQ(volume["origin"][2].get<double>(), 694.21);
  EXPECT_EQ(volume["axes"], Json::parse("[[1,0,0],[0,1,0],[0,0,1]]"));
  EXPECT_EQ(volume["modality"], "CT");
  EXPECT_EQ(volume["warnings"], Json::array());
  // Without binning the description has no "reduced" key at all.
  EXPECT_FALSE(volume.contains("reduced"));
  EXPECT_EQ(volume["fingerprint"].get<std::string>().size(), 16u);
  EXPECT_LT(volume["huMin"].get<int>(), volume["huMax"].get<int>());

  ASSERT_EQ(vt_histogram(), 0);
  // The histogram is 64 bins of uint32. Their sum cannot exceed the 512 × 512 × 140 voxels.
  ASSERT_EQ(vt_result_len(), 64u * 4);
  uint64_t counted = 0;
  for (int bin = 0; bin < 64; ++bin) {
    uint32_t count;
    std::memcpy(&count, vt_result_ptr() + 4 * bin, 4);
    counted += count;
  }
  EXPECT_GT(counted, 0u);
  EXPECT_LE(counted, 512u * 512 * 140);

  // Reducing by 4 gives 512 / 4 = 128 and 140 / 4 = 35. The answer is three uint32 dims (12
  // bytes), then one byte per voxel.
  ASSERT_EQ(vt_volume_u8(-1000, 1000, 4), 0);
  uint32_t dims[3];
  std::memcpy(dims, vt_result_ptr(), 12);
  EXPECT_EQ(dims[0], 128u);
  EXPECT_EQ(dims[1], 128u);
  EXPECT_EQ(dims[2], 35u);
  EXPECT_EQ(vt_result_len(), 12u + 128 * 128 * 35);
}

TEST(VolumeExports, BinFactorReducesAllThreeAxes) {
  REQUIRE_FOLDER(kPhantom);
  Json volume = build(folder_files(kPhantom), 2);
  ASSERT_FALSE(volume.is_null());
  // A factor of 2 halves each axis: 512 → 256 and 140 → 70. Spacing doubles on all three axes.
  EXPECT_EQ(volume["dims"], Json::parse("[256,256,70]"));
  EXPECT_DOUBLE_EQ(volume["spacing"][0].get<double>(), 2 * 0.451171875);
  EXPECT_NEAR(volume["spacing"][2].get<double>(), 2.0, 1e-9);
  // The centre of the first 2 × 2 × 2 block.
  EXPECT_NEAR(volume["origin"][0].get<double>(), -115.5 + 0.451171875 / 2, 1e-9);
  EXPECT_NEAR(volume["origin"][1].get<double>(), -1.85 + 0.451171875 / 2, 1e-9);
  // The origin moves half an original step toward the block centre: 694.21 + 1 / 2 on z, and
  // 0.451171875 / 2 on x and y.
  EXPECT_NEAR(volume["origin"][2].get<double>(), 694.21 + 0.5, 1e-9);
  EXPECT_EQ(volume["reduced"], 2);
}

// A 3-slice CT series stored as single frames and as one multi-frame file.
TEST(VolumeExports, SingleFramesAndOneMultiFrameFileGiveTheSameVolume) {
  for (const char* name : {"24x38x3", "23x38x3"}) {
    SCOPED_TRACE(name);
    auto folder = testdata() / "dicom/wg04/data/dcmqi/segmentations" / name;
    REQUIRE_FOLDER(folder);
    Json frames = build(folder_files(folder / "image"));
    // The voxels are copied now because the next build resets the state and replaces the volume.
    std::vector<int16_t> frame_voxels = vt::state().volume->voxels;
    Json multi = build({folder / "multiframe/mf.dcm"});
    ASSERT_FALSE(frames.is_null());
    ASSERT_FALSE(multi.is_null());
    // The description fields and the voxels must agree between the two storage forms.
    for (const char* key : {"dims", "spacing", "origin", "axes", "huMin", "huMax"})
      EXPECT_EQ(frames[key], multi[key]) << key;
    EXPECT_EQ(frames["dims"][2], 3);
    EXPECT_EQ(vt::state().volume->voxels, frame_voxels);
  }
}

TEST(VolumeExports, BuildDropsGridDataAndKeepsObjects) {
  auto folder = testdata() / "dicom/wg04/data/dcmqi/segmentations/24x38x3/image";
  REQUIRE_FOLDER(folder);
  vt::EngineState& engine = vt::state();
  ASSERT_FALSE(build(folder_files(folder)).is_null());
  // Every grid-derived field gets a value, so the test can see each one cleared by the rebuild.
  engine.ai_label_map.assign(10, 1);
  engine.label_painting = vt::LabelPainting{{1, 2}};
  engine.orientation_base = *engine.volume;
  engine.sculpt_history.undo.push_back({{1, 2, 3}});
  engine.objects.emplace_back();
  // The files are queued again because the first build emptied the queue, as the check on images
  // below shows.
  add_files(folder_files(folder));
  ASSERT_EQ(vt_build_volume(), 0) << result_text();
  EXPECT_TRUE(engine.ai_label_map.empty());
  EXPECT_FALSE(engine.label_painting);
  EXPECT_FALSE(engine.orientation_base);
  EXPECT_TRUE(engine.sculpt_history.undo.empty());
  EXPECT_EQ(engine.objects.size(), 1u);
  EXPECT_TRUE(engine.images.empty());
}

TEST(VolumeExports, FailedBuildKeepsThePreviousVolume) {
  auto folder = testdata() / "dicom/wg04/data/dcmqi/segmentations/24x38x3/image";
  REQUIRE_FOLDER(folder);
  Json first = build(folder_files(folder));
  ASSERT_FALSE(first.is_null());
  // With nothing queued the build fails, and the earlier volume stays.
  EXPECT_EQ(vt_build_volume(), -1);
  EXPECT_EQ(result_text(), "Nothing to work with: no DICOM images.");
  // A file that fails to decode fails the build, and the images decoded with it are gone.
  add_files(folder_files(folder));
  std::string licence = "Permission is hereby granted";
  auto* block = static_cast<uint8_t*>(vt_alloc(uint32_t(licence.size())));
  std::memcpy(block, licence.data(), licence.size());
  // Adding non-DICOM bytes succeeds, because the decode failure only shows when the build runs.
  EXPECT_EQ(vt_add_dicom(block, uint32_t(licence.size())), 0);
  vt_free(block, uint32_t(licence.size()));
  EXPECT_EQ(vt_build_volume(), -1);
  EXPECT_EQ(result_text(), "This file is not a DICOM image.");
  // The failed build empties the queue but keeps the 24 × 38 × 3 volume usable, so the histogram
  // still answers.
  EXPECT_TRUE(vt::state().images.empty());
  ASSERT_TRUE(vt::state().volume);
  EXPECT_EQ(vt::state().volume->dims, (std::array<uint32_t, 3>{24, 38, 3}));
  EXPECT_EQ(vt_histogram(), 0);
}

}  // namespace
