// The view exports' answers and failure messages, on a small volume put into the engine state.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "wasm/abi.h"
#include "wasm/state.h"
#include "wasm/view_exports.h"

namespace vt {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// 4 x 3 x 2 voxels of 1 mm with grey value x + 10 y + 100 z.
void open_small_volume() {
  // Each test starts from a reset state. The volume is put into the state directly, so no DICOM
  // build is involved.
  vt_reset();
  Volume volume;
  volume.dims = {4, 3, 2};
  volume.voxels.resize(volume.voxel_count());
  for (int z = 0; z < 2; ++z)
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) volume.voxels[volume.index(x, y, z)] = int16_t(x + 10 * y + 100 * z);
  state().volume = std::move(volume);
}

// Copies the answer out of the engine's result buffer, so the next export call cannot change what
// the test reads.
std::vector<uint8_t> result_bytes() {
  const uint8_t* first = vt_result_ptr();
  return std::vector<uint8_t>(first, first + vt_result_len());
}

std::string result_text() {
  auto bytes = result_bytes();
  return std::string(bytes.begin(), bytes.end());
}

// The answer starts with `count` doubles. memcpy reads them without assuming the byte buffer is
// aligned for double.
std::vector<double> header_of(const std::vector<uint8_t>& bytes, std::size_t count) {
  std::vector<double> header(count);
  std::memcpy(header.data(), bytes.data(), count * sizeof(double));
  return header;
}

// A thin slice of slice z = 1 with the window mapping grey 0 ... 255 to the same bytes.
int32_t slice_with_pixel(double pixel) {
  // The centre (2, 1.5, 1) is the middle of the 4 × 3 grid at z = 1. u runs along x and v along y,
  // over 4 mm by 3 mm, with thickness 0 and mode 0. With a 1 mm pixel this gives 4 × 3 pixels, one
  // per voxel.
  return vt_slice(2, 1.5, 1, 1, 0, 0, 0, 1, 0, 4, 3, pixel, 0, 0, 127.5, 255, 0, 0);
}

int32_t panoramic(const std::vector<double>& points, double start, double end, double pixel) {
  // Takes three numbers per point. Up is +z, and the sheet's top is 1 mm with a height of 2 mm, so
  // at 1 mm pixels it has two rows: z = 1 and z = 0.
  return vt_panoramic(points.data(), uint32_t(points.size() / 3), 0, 0, 1, start, end, 1, 2, pixel,
                      0, 0, 0, 127.5, 255, 0, 0);
}

TEST(ViewExports, SliceAnswersWidthHeightAndPixels) {
  open_small_volume();
  ASSERT_EQ(slice_with_pixel(1), 0);
  const auto bytes = result_bytes();
  // The layout is two doubles (16 bytes), then width × height bytes row by row. Pixel (x, y)
  // should read x + 10y + 100; for example (3, 2) reads 123.
  ASSERT_EQ(bytes.size(), 2 * sizeof(double) + 12);
  EXPECT_EQ(header_of(bytes, 2), (std::vector<double>{4, 3}));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(bytes[16 + y * 4 + x], x + 10 * y + 100);
}

TEST(ViewExports, SliceRefusesAPixelSizeNotAboveZero) {
  open_small_volume();
  // NaN is refused too, because the export tests !(pixel > 0), which holds for NaN.
  for (double pixel : {0.0, -1.0, kNaN}) {
    EXPECT_EQ(slice_with_pixel(pixel), -1) << pixel;
    EXPECT_EQ(result_text(), "pixel size must be positive");
  }
  EXPECT_EQ(slice_with_pixel(1), 0);  // the next answer replaces the message
  EXPECT_EQ(vt_result_len(), 2 * sizeof(double) + 12);
}

TEST(ViewExports, PanoramicAnswersWidthHeightLengthAndPixels) {
  open_small_volume();
  // Along grid x at y = 1, from z = 1 down to z = 0 (top 1 mm above z = 0).
  ASSERT_EQ(panoramic({0, 1, 0, 2, 1, 0, 3, 1, 0}, 0, 3, 1), 0);
  const auto bytes = result_bytes();
  // The header holds width, height and curve length. The curve runs from x = 0 to x = 3, so its
  // length is 3 and it gives 4 columns. Row 0 is the top (z = 1), so column c of row r reads c +
  // 10 + 100 × (1 − r).
  ASSERT_EQ(bytes.size(), 3 * sizeof(double) + 4 * 2);
  EXPECT_EQ(header_of(bytes, 3), (std::vector<double>{4, 2, 3}));
  for (int row = 0; row < 2; ++row)
    for (int column = 0; column < 4; ++column)
      EXPECT_EQ(bytes[24 + row * 4 + column], column + 10 + 100 * (1 - row));
}

TEST(ViewExports, PanoramicRefusesMalformedCurvesAndRanges) {
  open_small_volume();
  const std::vector<double> line = {0, 1, 0, 3, 1, 0};
  struct Case {
    std::string what;
    std::vector<double> points;
    double start, end, pixel;
  };
  // Each case breaks exactly one condition of the panoramic export's combined check, and every
  // case gets the same message.
  const Case cases[] = {
      {"one point", {0, 1, 0}, 0, 3, 1},
      {"no points", {}, 0, 3, 1},
      {"a NaN point", {0, 1, 0, kNaN, 1, 0}, 0, 3, 1},
      {"an infinite point", {0, 1, 0, 3, kInf, 0}, 0, 3, 1},
      {"end before start", line, 2, 1, 1},
      {"pixel size 0", line, 0, 3, 0},
      {"negative pixel size", line, 0, 3, -0.5},
      {"NaN pixel size", line, 0, 3, kNaN},
      {"NaN start", line, kNaN, 3, 1},
      {"infinite end", line, 0, kInf, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(panoramic(c.points, c.start, c.end, c.pixel), -1) << c.what;
    EXPECT_EQ(result_text(), "the arch curve needs two points, a positive pixel size and a window")
        << c.what;
  }
}

TEST(ViewExports, SampleLineAnswersOneFloatPerSample) {
  open_small_volume();
  // Four samples from (0, 2, 1) to (3, 2, 1) land on x = 0 … 3, giving 120 … 123.
  ASSERT_EQ(vt_sample_line(0, 2, 1, 3, 2, 1, 4), 0);
  const auto bytes = result_bytes();
  ASSERT_EQ(bytes.size(), 4 * sizeof(float));
  float values[4];
  std::memcpy(values, bytes.data(), sizeof values);
  for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(values[k], k + 120) << k;
  // A single sample reads only the start point (1, 1, 0), which holds 1 + 10 = 11.
  ASSERT_EQ(vt_sample_line(1, 1, 0, 50, 50, 50, 1), 0);
  ASSERT_EQ(vt_result_len(), sizeof(float));
  std::memcpy(values, vt_result_ptr(), sizeof(float));
  EXPECT_FLOAT_EQ(values[0], 11);
}

TEST(ViewExports, EveryViewNeedsAVolume) {
  vt_reset();
  const double points[] = {0, 0, 0, 1, 0, 0};
  // Each call's arguments are otherwise acceptable, so the missing volume is the only reason to
  // fail.
  const std::function<int32_t()> calls[] = {
      [] { return slice_with_pixel(1); },
      [&] { return vt_panoramic(points, 2, 0, 0, 1, 0, 1, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0); },
      [] { return vt_sample_line(0, 0, 0, 1, 1, 1, 2); },
  };
  for (const auto& call : calls) {
    EXPECT_EQ(call(), -1);
    EXPECT_EQ(result_text(), "Open a CBCT first.");
  }
}

}  // namespace
}  // namespace vt
