// Volume assembly on generated series: series choice, geometry checks, ordering,
// interpolation of uneven series, stacking, slice binning and the description.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "volume/assemble.h"
#include "volume/describe.h"

namespace vt {
namespace {

// Each slice is 2 rows by 3 columns, so it has 6 voxels and 12 bytes. Volume dims list columns
// first, so a built volume is expected to have dims {3, 2, slices}.
constexpr uint32_t kRows = 2, kColumns = 3;
// The row direction is +x and the column direction is +y, so the slice normal (row × column) is
// +z. Each slice's z height is then its distance along the normal, and sorting orders the slices
// by z.
constexpr std::array<double, 6> kAxial{1, 0, 0, 0, 1, 0};

// One axial slice at height z whose voxels all hold `value`.
DicomImage slice_at(double z, int16_t value, std::string series = "1.2.3") {
  // Pixel spacing is given as row spacing 0.5 then column spacing 0.25. The built volume is
  // expected to have x spacing 0.25 and y spacing 0.5: x steps along a row, from one column to the
  // next.
  DicomImage image;
  image.position = std::array<double, 3>{-10, 20, z};
  image.orientation = kAxial;
  image.pixel_spacing = {0.5, 0.25};
  image.slice_thickness = 1;
  image.series_uid = std::move(series);
  image.modality = "CT";
  image.rows = kRows;
  image.columns = kColumns;
  // Every voxel holds the same value, so slice_values can identify a slice from its first voxel
  // alone.
  image.voxels.assign(kRows * kColumns, value);
  return image;
}

// Slices at the heights given, slice i holding the value 10 × i.
std::vector<DicomImage> series_at(const std::vector<double>& heights, std::string uid = "1.2.3") {
  std::vector<DicomImage> images;
  // Slice i holds 10 × i. The values in the output therefore show where each input slice ended up.
  // For example, heights {2, 0, 1} sorted become 0, 1, 2, which gives values {10, 20, 0}.
  for (std::size_t i = 0; i < heights.size(); ++i)
    images.push_back(slice_at(heights[i], int16_t(10 * i), uid));
  return images;
}

// One multi-frame image whose frame i holds the value 10 × i.
DicomImage multi_frame(uint32_t frames) {
  // The image keeps slice_at's position (z 0), orientation, spacing and slice thickness of 1. Its
  // frames are stored one after another, so frame f starts at voxel f × 6.
  DicomImage image = slice_at(0, 0);
  image.frames = frames;
  image.voxels.clear();
  for (uint32_t f = 0; f < frames; ++f) image.voxels.insert(image.voxels.end(), kRows * kColumns, int16_t(10 * f));
  return image;
}

// The first voxel of every slice, bottom to top.
std::vector<int16_t> slice_values(const Volume& volume) {
  // index(0, 0, z) is z × rows × columns, which is the first voxel of each slice.
  std::vector<int16_t> values;
  for (uint32_t z = 0; z < volume.dims[2]; ++z) values.push_back(volume.voxels[volume.index(0, 0, z)]);
  return values;
}

struct Expected {
  uint32_t slices;
  double slice_spacing;
  std::vector<int16_t> values;
  std::vector<std::string> warnings;
};

// A case with an empty `failure` must build and match `expected`. A case with a failure must
// return that exact message. `budget` is handed to from_images.
struct Case {
  std::string name;
  std::function<std::vector<DicomImage>()> images;
  std::string failure;  // empty: the build succeeds with `expected`
  Expected expected{};
  uint64_t budget = kAssemblyMemoryBudget;
};

std::vector<Case> cases() {
  // One slice is 2 × 3 voxels × 2 bytes = 12 bytes. Three slices need 36 bytes, so a budget of 35
  // refuses the stack. Heights {0, 1, 3, 4} stack 4 slices (48 bytes) and interpolate to 5 slices
  // (60 bytes). The case expects a budget of 96 to fail and 108 (48 + 60) to pass, matching
  // allocate_voxels' check of new bytes against budget minus held bytes.
  const uint64_t slice_bytes = kRows * kColumns * 2;
  // Worked numbers for the spacing cases. Gaps 1, 1, 1.005 are stacked as they are. Gaps 1, 1,
  // 1.05 are resampled to 4 slices over 3.05 mm, so the spacing is 1.0167. Heights {0, 1, 3, 4}
  // get a new slice at 2, halfway between the slices at 1 (value 10) and 3 (value 20), which gives
  // 15.
  return {
      {"even series given out of order is sorted along the normal",
       [] { return series_at({2, 0, 1}); }, "", {3, 1, {10, 20, 0}, {}}},
      {"slices within 1 % of the median gap are stacked as they are",
       [] { return series_at({0, 1, 2, 3.005}); }, "", {4, 1, {0, 10, 20, 30}, {}}},
      {"uneven slices are interpolated to an even spacing with a warning",
       [] { return series_at({0, 1, 2, 3.05}); }, "",
       {4, 3.05 / 3, {0, 10, 20, 30},
        {"The slices were unevenly spaced, so they were interpolated to an even 1.017 mm."}}},
      {"an uneven gap is filled by blending its neighbours",
       [] { return series_at({0, 1, 3, 4}); }, "", {5, 1, {0, 10, 15, 20, 30},
        {"The slices were unevenly spaced, so they were interpolated to an even 1.000 mm."}}},
      {"two slices at one position are refused",
       [] { return series_at({0, 1, 1, 2}); }, "The file is malformed: two slices share one position."},
      {"slices drifting sideways are refused as a tilted scan",
       [] {
         auto images = series_at({0, 1, 2});
         (*images[2].position)[0] += 0.2;  // 0.8 of a 0.25 mm column
         // The 0.2 mm x shift at the top slice is the only difference from an accepted three-slice
         // series.
         return images;
       },
       "Not supported yet: slices shifted sideways (a tilted scan)."},
      {"a drift within a tenth of a pixel is accepted",
       [] {
         auto images = series_at({0, 1, 2});
         (*images[2].position)[1] += 0.04;  // below 0.1 of a 0.5 mm row
         // 0.04 mm is 0.08 of the 0.5 mm row.
         return images;
       },
       "", {3, 1, {0, 10, 20}, {}}},
      {"positions too irregular to rebuild are refused",
       [] { return series_at({0, 1, 2, 100}); },
       "Not supported yet: slice positions too irregular to rebuild the volume."},
      {"the larger series is kept and the other named in a warning",
       [] {
         // series_at restarts the values in each series at 0. The kept "large" series at heights
         // 5, 6, 7 therefore reads {0, 10, 20}.
         auto images = series_at({0, 1}, "small");
         for (auto& image : series_at({5, 6, 7}, "large")) images.push_back(std::move(image));
         return images;
       },
       "", {3, 1, {0, 10, 20}, {"1 other series were left out"}}},
      {"of two equal series the one decoded first is kept",
       [] {
         auto images = series_at({0, 1}, "first");
         auto second = series_at({5, 6}, "second");
         // Setting every voxel of the second series to 99 lets the values {0, 10} prove that the
         // series decoded first was kept.
         for (auto& image : second) image.voxels.assign(kRows * kColumns, 99);
         for (auto& image : second) images.push_back(std::move(image));
         return images;
       },
       "", {2, 1, {0, 10}, {"1 other series were left out"}}},
      {"a single slice takes its slice thickness as spacing",
       [] {
         auto images = series_at({4});
         images[0].slice_thickness = 2.5;
         return images;
       },
       "", {1, 2.5, {0}, {}}},
      {"a single slice without thickness is 1 mm thick",
       [] {
         auto images = series_at({4});
         images[0].slice_thickness = 0;
         return images;
       },
       "", {1, 1, {0}, {}}},
      {"a multi-frame image steps by its spacing between slices",
       [] {
         auto image = multi_frame(4);
         image.slice_spacing = 0.3;
         // Four frames 0.3 mm apart give four slices in frame order, with spacing 0.3.
         return std::vector<DicomImage>{image};
       },
       "", {4, 0.3, {0, 10, 20, 30}, {}}},
      {"a multi-frame image steps by its frame offsets when there is no spacing",
       [] {
         auto image = multi_frame(3);
         // The frames sit at 0, -2 and -4, so sorting takes frame 2 first. permute_frames gets
         // source {2, 1, 0}: place 0 takes frame 2, place 2 takes the held frame 0, and frame 1
         // stays where it is.
         image.frame_offsets = {0, -2, -4};  // frames run downwards: reordered in place
         return std::vector<DicomImage>{image};
       },
       "", {3, 2, {20, 10, 0}, {}}},
      {"per-frame functional groups place each frame",
       [] {
         auto image = multi_frame(3);
         image.position.reset();
         image.orientation.reset();
         FrameGroups shared;
         shared.orientation = kAxial;
         shared.pixel_spacing = std::array<double, 2>{0.5, 0.25};
         image.shared_groups = shared;
         // The frame heights are 5, 3 and 4, so the sorted order is frames 1, 2, 0. permute_frames
         // follows a single cycle: place 0 ← frame 1, place 1 ← frame 2, place 2 ← the held frame
         // 0, which gives values {10, 20, 0}.
         for (double z : {5.0, 3.0, 4.0}) {
           FrameGroups own;
           own.position = std::array<double, 3>{0, 0, z};
           image.frame_groups.push_back(own);
         }
         return std::vector<DicomImage>{image};
       },
       "", {3, 1, {10, 20, 0}, {}}},
      {"a frame without a position in its groups is refused",
       [] {
         auto image = multi_frame(2);
         FrameGroups shared;
         shared.orientation = kAxial;
         shared.pixel_spacing = std::array<double, 2>{0.5, 0.25};
         image.shared_groups = shared;
         // The image keeps its own position, yet no per-frame group is pushed, and the case
         // expects the build to be refused.
         return std::vector<DicomImage>{image};
       },
       "The file is malformed: a frame's functional groups give it no position, orientation or "
       "pixel spacing."},
      {"a multi-frame image that doesn't say how far apart its frames are is refused",
       [] {
         auto image = multi_frame(2);
         // slice_thickness is the only spacing source left on this image, because slice_spacing
         // and frame_offsets are never set. Zeroing it leaves no step between frames.
         image.slice_thickness = 0;
         return std::vector<DicomImage>{image};
       },
       "Not supported yet: multi-frame images that don't say how far apart their frames are (no "
       "Spacing Between Slices, Grid Frame Offset Vector or Slice Thickness)."},
      {"several multi-frame files in one series are refused",
       [] {
         auto a = multi_frame(2), b = multi_frame(2);
         *b.position = {0, 0, 9};
         return std::vector<DicomImage>{a, b};
       },
       "Not supported yet: several multi-frame files in one series."},
      {"slices of different sizes are refused",
       [] {
         auto images = series_at({0, 1});
         images[1].columns = 2;
         // The voxels are resized to the new width, so only the size itself is inconsistent.
         images[1].voxels.resize(kRows * 2);
         return images;
       },
       "The file is malformed: slices of different sizes in one series."},
      {"slices with different pixel spacing are refused",
       [] {
         auto images = series_at({0, 1});
         // A difference of 0.0001 mm is already refused.
         images[1].pixel_spacing[1] = 0.2501;
         return images;
       },
       "Not supported yet: slices with different pixel spacing in one series."},
      {"slices with different orientations are refused",
       [] {
         auto images = series_at({0, 1});
         // The column direction leans slightly towards z while the first slice stays axial.
         images[1].orientation = std::array<double, 6>{1, 0, 0, 0, 0.99, 0.01};
         return images;
       },
       "Not supported yet: slices with different orientations in one series."},
      {"a slice without position is refused",
       [] {
         auto images = series_at({0, 1});
         images[1].position.reset();
         return images;
       },
       "Not supported yet: images without position, orientation or pixel spacing."},
      {"a zero row direction is refused instead of giving no normal",
       [] {
         auto images = series_at({0, 1});
         for (auto& image : images) image.orientation = std::array<double, 6>{0, 0, 0, 0, 1, 0};
         return images;
       },
       "The file is malformed: an image orientation whose directions are zero or parallel."},
      {"parallel row and column directions are refused",
       [] {
         auto images = series_at({0, 1});
         for (auto& image : images) image.orientation = std::array<double, 6>{0, 1, 0, 0, 1, 0};
         return images;
       },
       "The file is malformed: an image orientation whose directions are zero or parallel."},
      {"a multi-frame image with a degenerate orientation is refused",
       [] {
         auto image = multi_frame(2);
         // The row and column directions are equal, so their cross product is zero.
         image.orientation = std::array<double, 6>{1, 0, 0, 1, 0, 0};
         return std::vector<DicomImage>{image};
       },
       "The file is malformed: an image orientation whose directions are zero or parallel."},
      {"nothing decoded is refused", [] { return std::vector<DicomImage>{}; },
       "Nothing to work with: no DICOM images."},
      {"a stack over the memory budget is refused",
       [] { return series_at({0, 1, 2}); },
       "Not supported yet: a volume larger than the memory available.", {}, 3 * slice_bytes - 1},
      {"interpolating beside the stacked slices counts against the budget",
       [] { return series_at({0, 1, 3, 4}); },
       "Not supported yet: a volume larger than the memory available.", {}, 8 * slice_bytes},
      {"a budget that holds the stack and its interpolation is enough",
       [] { return series_at({0, 1, 3, 4}); }, "",
       {5, 1, {0, 10, 15, 20, 30},
        {"The slices were unevenly spaced, so they were interpolated to an even 1.000 mm."}},
       9 * slice_bytes},
  };
}

TEST(Assembly, TableOfSeries) {
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.name);
    // c.images() builds a fresh series for each case, and the images are passed by value.
    auto built = from_images(c.images(), c.budget);
    if (!c.failure.empty()) {
      ASSERT_FALSE(built.ok());
      EXPECT_EQ(built.error(), c.failure);
      continue;
    }
    ASSERT_TRUE(built.ok()) << built.error();
    const Volume& volume = *built;
    EXPECT_EQ(volume.dims, (std::array<uint32_t, 3>{kColumns, kRows, c.expected.slices}));
    // Spacing x comes from the column spacing and y from the row spacing, the reverse of the
    // DicomImage order.
    EXPECT_DOUBLE_EQ(volume.spacing[0], 0.25);
    EXPECT_DOUBLE_EQ(volume.spacing[1], 0.5);
    // The spacing is compared with a tolerance because 3.05 / 3 is not exact in double.
    EXPECT_NEAR(volume.spacing[2], c.expected.slice_spacing, 1e-12);
    EXPECT_EQ(slice_values(volume), c.expected.values);
    EXPECT_EQ(volume.warnings, c.expected.warnings);
    // This check also catches a voxel buffer longer than the grid.
    EXPECT_EQ(volume.voxels.size(), std::size_t(kRows) * kColumns * c.expected.slices);
  }
}

// Heights 7, 5, 6 are moved into y and sorted along +y to 5, 6, 7. The origin is therefore the
// position of the input's second slice, and the values read {10, 20, 0}.
TEST(Assembly, GeometryFollowsTheFirstSortedSlice) {
  auto images = series_at({7, 5, 6});
  for (auto& image : images) {
    // Coronal: rows run along x, columns downwards along -z; the normal is +y.
    image.orientation = std::array<double, 6>{1, 0, 0, 0, 0, -1};
    (*image.position) = {-10, (*image.position)[2], 30};
  }
  auto built = from_images(std::move(images));
  ASSERT_TRUE(built.ok()) << built.error();
  EXPECT_EQ(built->origin, (Vec3{-10, 5, 30}));
  EXPECT_EQ(built->axes[0], (Vec3{1, 0, 0}));
  EXPECT_EQ(built->axes[1], (Vec3{0, 0, -1}));
  EXPECT_EQ(built->axes[2], (Vec3{0, 1, 0}));
  EXPECT_EQ(slice_values(*built), (std::vector<int16_t>{10, 20, 0}));
  EXPECT_EQ(built->modality, "CT");
  EXPECT_EQ(built->series_uid, "1.2.3");
}

TEST(Assembly, InPlaneReductionCentresThePositionAndWidensTheSpacing) {
  auto images = series_at({0, 1});
  for (auto& image : images) {
    // With bins of 2 × 2, the spacing is expected to double to 0.5 and 1.0. Each new voxel centre
    // lies midway between two old centres, half an old spacing from the first.
    image.bin_x = 2;
    image.bin_y = 2;
  }
  auto built = from_images(std::move(images));
  ASSERT_TRUE(built.ok()) << built.error();
  // Half a column (0.25 mm) along x and half a row (0.5 mm) along y.
  EXPECT_DOUBLE_EQ(built->origin[0], -10 + 0.125);
  EXPECT_DOUBLE_EQ(built->origin[1], 20 + 0.25);
  EXPECT_DOUBLE_EQ(built->spacing[0], 0.5);
  EXPECT_DOUBLE_EQ(built->spacing[1], 1.0);
}

TEST(Assembly, InterpolationRoundsHalvesAwayFromZero) {
  // Slices at 0, 1, 3, 4 give a new slice at 2, halfway between 1 and 3.
  for (auto [below, above, expected] : {std::array<int16_t, 3>{-1, -2, -2}, {1, 2, 2}, {32767, 32766, 32767}}) {
    auto images = series_at({0, 1, 3, 4});
    // Input slices 1 and 2 lie at heights 1 and 3, either side of the new slice at 2.
    images[1].voxels.assign(kRows * kColumns, below);
    images[2].voxels.assign(kRows * kColumns, above);
    auto built = from_images(std::move(images));
    ASSERT_TRUE(built.ok()) << built.error();
    EXPECT_EQ(built->voxels[built->index(0, 0, 2)], expected) << below << " and " << above;
  }
}

TEST(SliceBinning, AveragesGroupsAndMovesTheOrigin) {
  Volume volume;
  volume.dims = {1, 1, 5};
  volume.voxels = {1, 2, -1, -2, 7};
  volume.spacing = {1, 1, 0.5};
  volume.origin = {0, 0, 10};
  volume.axes = {{{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}};
  // Five slices in pairs give 2 slices; the fifth slice (7) is left out. The origin moves half an
  // old spacing (0.25) along axes[2], which is (0, -1, 0), so y drops to -0.25.
  bin_slices(volume, 2);
  EXPECT_EQ(volume.dims[2], 2u);
  EXPECT_EQ(volume.voxels, (std::vector<int16_t>{2, -1}));  // 1.5 and -1.5 rounded half up
  EXPECT_DOUBLE_EQ(volume.spacing[2], 1.0);
  EXPECT_EQ(volume.origin, (Vec3{0, -0.25, 10}));
  // hu_min and hu_max are expected to be recomputed from the binned voxels {2, -1}.
  EXPECT_EQ(volume.hu_min, -1);
  EXPECT_EQ(volume.hu_max, 2);
}

TEST(SliceBinning, FactorLimitedToTheSliceCountAndOneIsNothing) {
  Volume volume;
  volume.dims = {1, 1, 3};
  volume.voxels = {3, 4, 8};
  bin_slices(volume, 1);
  EXPECT_EQ(volume.voxels, (std::vector<int16_t>{3, 4, 8}));
  // A factor of 8 on 3 slices acts as 3. The mean of 3, 4 and 8 is 5, the default spacing of 1
  // becomes 3, and the origin moves (3 - 1) / 2 × 1 = 1.
  bin_slices(volume, 8);
  EXPECT_EQ(volume.voxels, (std::vector<int16_t>{5}));
  EXPECT_DOUBLE_EQ(volume.spacing[2], 3.0);
  EXPECT_DOUBLE_EQ(volume.origin[2], 1.0);
}

TEST(SliceBinning, FourHundredAndOneSlicesBecomeTwoHundred) {
  Volume volume;
  volume.dims = {1, 1, 401};
  volume.voxels.assign(401, 5);
  volume.spacing = {1, 1, 0.3};
  // The 401st slice is left out. The origin moves half the old 0.3 spacing, which is 0.15.
  bin_slices(volume, 2);
  EXPECT_EQ(volume.dims[2], 200u);
  EXPECT_EQ(volume.voxels.size(), 200u);
  EXPECT_DOUBLE_EQ(volume.spacing[2], 0.6);
  EXPECT_DOUBLE_EQ(volume.origin[2], 0.15);
}

Volume small_volume() {
  Volume volume;
  volume.dims = {2, 1, 3};
  volume.voxels = {1, -2, 300, -1024, 0, 32767};
  volume.spacing = {0.25, 0.5, 1};
  volume.origin = {-10, 20.5, 0};
  volume.hu_min = -1024;
  volume.hu_max = 32767;
  volume.modality = "CT";
  volume.study_date = "20240131";
  // The quote and backslash characters exercise the JSON escaping in describe.
  volume.patient_name = "Doe \"J\" \\ A";
  volume.series_uid = "1.2.3";
  volume.warnings = {"1 other series were left out"};
  return volume;
}

TEST(Description, FingerprintHashesDimensionsAndVoxels) {
  // The fingerprint is compared with a fixed text. Changing a single voxel must change it.
  EXPECT_EQ(fingerprint_text(small_volume()), "6fc55e8b80207bf6");
  Volume changed = small_volume();
  changed.voxels[5] = 32766;
  EXPECT_NE(fingerprint_text(changed), "6fc55e8b80207bf6");
}

TEST(Description, FingerprintSamplesAboutAMillionVoxels) {
  Volume volume;
  volume.dims = {1000, 1000, 3};
  // With every third voxel sampled, 3,000,000 voxels give 1,000,000 samples.
  volume.voxels.assign(3000000, 0);
  uint64_t before = fingerprint(volume);
  volume.voxels[1] = 5;  // not a sampled voxel (every third is)
  EXPECT_EQ(fingerprint(volume), before);
  volume.voxels[3] = 5;
  EXPECT_NE(fingerprint(volume), before);
}

TEST(Description, JsonInItsOrder) {
  EXPECT_EQ(describe(small_volume(), 0),
            "{\"dims\":[2,1,3],\"spacing\":[0.25,0.5,1],\"origin\":[-10,20.5,0],"
            "\"axes\":[[1,0,0],[0,1,0],[0,0,1]],\"huMin\":-1024,\"huMax\":32767,"
            "\"modality\":\"CT\",\"studyDate\":\"20240131\",\"patientName\":\"Doe \\\"J\\\" \\\\ A\","
            "\"seriesUid\":\"1.2.3\",\"fingerprint\":\"6fc55e8b80207bf6\","
            "\"warnings\":[\"1 other series were left out\"]}");
  // A reduction of 2 appends a "reduced" field at the end. A reduction of 1 is expected to produce
  // the same text as 0.
  std::string reduced = describe(small_volume(), 2);
  EXPECT_EQ(reduced.substr(reduced.size() - 14), "],\"reduced\":2}");
  EXPECT_EQ(describe(small_volume(), 1), describe(small_volume(), 0));
}

}  // namespace
}  // namespace vt
