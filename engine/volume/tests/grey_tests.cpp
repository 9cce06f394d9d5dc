// The byte volume, the histogram and the scan's grey levels on synthetic volumes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "volume/assemble.h"
#include "volume/grey.h"
#include "volume/levels.h"

namespace vt {
namespace {

Volume row_of(std::vector<int16_t> values) {
  Volume volume;
  volume.dims = {uint32_t(values.size()), 1, 1};
  volume.voxels = std::move(values);
  update_grey_range(volume);
  return volume;
}

// The range pass takes voxels in groups with a remainder: an extreme must count wherever it
// lies, in a group or in the remainder, and a volume without voxels keeps the empty range.
TEST(GreyRange, FindsTheExtremesWhereverTheyLie) {
  EXPECT_EQ(row_of({}).hu_min, 32767);
  EXPECT_EQ(row_of({}).hu_max, -32768);
  for (std::size_t count : {1u, 7u, 8u, 9u, 16u, 23u}) {
    for (std::size_t at = 0; at < count; ++at) {
      std::vector<int16_t> lowest(count, 100), highest(count, -100);
      lowest[at] = -32768;
      highest[at] = 32767;
      Volume low = row_of(lowest), high = row_of(highest);
      EXPECT_EQ(low.hu_min, -32768) << count << " voxels, extreme at " << at;
      EXPECT_EQ(low.hu_max, count == 1 ? -32768 : 100) << count << " voxels, extreme at " << at;
      EXPECT_EQ(high.hu_max, 32767) << count << " voxels, extreme at " << at;
      EXPECT_EQ(high.hu_min, count == 1 ? 32767 : -100) << count << " voxels, extreme at " << at;
    }
  }
}

TEST(ByteVolume, MapsTheWindowOntoBytes) {
  struct Case {
    double low, high;
    std::vector<int16_t> values;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {-1000, 1000, {-2000, -1000, 200, 1000, 3000}, {0, 0, 153, 255, 255}},
      {5, 5, {4, 5, 6}, {0, 0, 255}},          // a window under 1 counts as 1
      {0, NAN, {0, 1, 2}, {0, 255, 255}},      // so does a NaN one
      {NAN, 100, {0, 50}, {0, 0}},             // no low end maps nothing upwards
  };
  for (const auto& c : cases) {
    auto bytes = to_u8(row_of(c.values), c.low, c.high, 1);
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(bytes->dims, (std::array<uint32_t, 3>{uint32_t(c.values.size()), 1, 1}));
    EXPECT_EQ(bytes->bytes, c.bytes) << c.low << " … " << c.high;
  }
}

TEST(ByteVolume, StrideAveragesBlocksWithSmallerOnesAtTheEdges) {
  Volume volume;
  volume.dims = {3, 2, 1};
  volume.voxels = {0, 10, 100, 20, 30, 200};
  for (int32_t stride : {2, 3}) {
    auto bytes = to_u8(volume, 0, 255, stride);
    ASSERT_TRUE(bytes.ok());
    if (stride == 2) {
      EXPECT_EQ(bytes->dims, (std::array<uint32_t, 3>{2, 1, 1}));
      EXPECT_EQ(bytes->bytes, (std::vector<uint8_t>{15, 150}));
    } else {
      EXPECT_EQ(bytes->dims, (std::array<uint32_t, 3>{1, 1, 1}));
      EXPECT_EQ(bytes->bytes, (std::vector<uint8_t>{60}));
    }
  }
  auto below_one = to_u8(volume, 0, 255, -4);
  ASSERT_TRUE(below_one.ok());
  EXPECT_EQ(below_one->bytes, (std::vector<uint8_t>{0, 10, 100, 20, 30, 200}));
}

TEST(Histogram, BinsTheUsualCtRange) {
  auto counts = histogram(row_of({-1025, -1024, 0, 1023, 3071, 3072, -32768, 32767}));
  std::array<uint32_t, kHistogramBins> expected{};
  expected[0] = 1;
  expected[16] = 1;
  expected[31] = 1;
  expected[63] = 1;
  EXPECT_EQ(counts, expected);
}

// A volume in which every 7th voxel (the ones the levels look at) takes the values given,
// `count` times each, in runs.
Volume sampled(const std::vector<std::pair<int16_t, int>>& values) {
  std::vector<int16_t> voxels;
  for (auto [value, count] : values) voxels.insert(voxels.end(), std::size_t(count) * 7, value);
  return row_of(voxels);
}

TEST(Levels, PeakContrastAndTopFromTheHistogram) {
  struct Case {
    const char* name;
    std::vector<std::pair<int16_t, int>> values;
    double peak, contrast, top;
  };
  const Case cases[] = {
      {"a typical scan", {{-1000, 100}, {40, 500}, {200, 300}, {1200, 90}, {2000, 8}, {3000, 2}},
       40, 1960, 3000},
      {"air is not counted however much of it there is", {{-1000, 5000}, {40, 500}, {200, 300},
       {1200, 90}, {2000, 8}, {3000, 2}}, 40, 1960, 3000},
      {"ties go to the higher bin", {{-800, 1}, {40, 300}, {200, 300}, {2000, 10}}, 200, 1800, 2000},
      {"contrast is at least 100", {{0, 500}, {50, 10}}, 0, 100, 50},
      {"a range under 10 HU peaks at its minimum", {{3, 10}, {9, 20}}, 3, 100, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Levels found = levels(sampled(c.values));
    EXPECT_DOUBLE_EQ(found.peak, c.peak);
    EXPECT_DOUBLE_EQ(found.contrast, c.contrast);
    EXPECT_DOUBLE_EQ(found.top, c.top);
  }
}

}  // namespace
}  // namespace vt
