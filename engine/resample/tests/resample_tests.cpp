// Checks the volume views on small generated volumes whose grey values are known.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "base/pool.h"
#include "resample/resample.h"

namespace vt {
namespace {

// Fills the grid through volume.index, so the tests don't depend on voxel order. Spacing, origin
// and axes are left as Volume sets them.
Volume make_volume(std::array<uint32_t, 3> dims, const std::function<int16_t(int, int, int)>& value) {
  Volume volume;
  volume.dims = dims;
  volume.voxels.resize(volume.voxel_count());
  for (uint32_t z = 0; z < dims[2]; ++z)
    for (uint32_t y = 0; y < dims[1]; ++y)
      for (uint32_t x = 0; x < dims[0]; ++x) volume.voxels[volume.index(x, y, z)] = value(x, y, z);
  return volume;
}

// Grey value x + 10 y + 100 z: trilinear interpolation reproduces it exactly.
Volume linear_volume(std::array<uint32_t, 3> dims) {
  // Linear in each index, so trilinear interpolation is exact: (1.25, 0.5, 0.75) gives 1.25 + 5 +
  // 75.
  return make_volume(dims, [](int x, int y, int z) { return int16_t(x + 10 * y + 100 * z); });
}

// Irregular grey values from -1000 to 1999, so that a wrong sample position shows.
Volume irregular_volume(std::array<uint32_t, 3> dims) {
  return make_volume(dims, [](int x, int y, int z) {
    // For non-negative indices the modulo keeps values between -1000 and 1999.
    return int16_t((x * 7919 + y * 104729 + z * 1299709) % 3000 - 1000);
  });
}

// Window that maps grey values 0 ... 255 to the same bytes.
ViewStyle identity_window() {
  ViewStyle style;
  // Centre 127.5 and width 255 put the low end at 0 and the scale at 1, so a grey value v becomes
  // floor(v).
  style.window_centre = 127.5;
  style.window_width = 255;
  return style;
}

TEST(Sample, InteriorPositionsInterpolateAlongEachAxis) {
  const auto linear = linear_volume({3, 3, 3});
  EXPECT_FLOAT_EQ(sample(linear, 1.25f, 0.5f, 0.75f), 1.25f + 5.0f + 75.0f);
  EXPECT_FLOAT_EQ(sample(linear, 0, 0, 0), 0.0f);
  // One bright voxel: the weight of a corner is the product of the three fractions.
  const auto spike = make_volume({3, 3, 3}, [](int x, int y, int z) {
    return int16_t(x == 1 && y == 1 && z == 1 ? 1000 : 0);
  });
  // At (0.5, 0.5, 0.5) the bright corner weighs 0.5 cubed, that is 0.125 of 1000.
  EXPECT_FLOAT_EQ(sample(spike, 0.5f, 0.5f, 0.5f), 125.0f);
  EXPECT_FLOAT_EQ(sample(spike, 0.75f, 0.5f, 0.25f), 1000.0f * 0.75f * 0.5f * 0.25f);
}

TEST(Sample, LastRowColumnOrSliceGivesTheVoxelItself) {
  const auto linear = linear_volume({3, 4, 5});
  // x = 2.5 lies in the last column of 3, so voxel (2, 0, 0) is returned without interpolating
  // along y or z.
  EXPECT_FLOAT_EQ(sample(linear, 2.5f, 0.7f, 0.2f), 2.0f);            // last column
  // y = 3.9 lies in the last row of 4, so voxel (1, 3, 1) is returned.
  EXPECT_FLOAT_EQ(sample(linear, 1.5f, 3.9f, 1.5f), 1 + 30 + 100);    // last row
  EXPECT_FLOAT_EQ(sample(linear, 0.5f, 0.5f, 4.0f), 400.0f);          // last slice
}

TEST(Sample, OutsideTheGridIsAir) {
  const auto linear = linear_volume({3, 4, 5});
  const float nan = std::nanf("");
  // A coordinate equal to the size is already outside. NaN, infinity and huge values fail the
  // range checks before any integer cast.
  const std::vector<std::array<float, 3>> outside = {
      {3.0f, 0, 0}, {0, 4.0f, 0}, {0, 0, 5.0f}, {-0.001f, 1, 1}, {1, -1, 1}, {1, 1, -7},
      {nan, 1, 1},  {1, nan, 1},  {1, 1, nan},  {INFINITY, 1, 1}, {1e30f, 1, 1}};
  for (const auto& p : outside)
    EXPECT_EQ(sample(linear, p[0], p[1], p[2]), kOutsideGrey) << p[0] << "," << p[1] << "," << p[2];
  EXPECT_EQ(sample(Volume{}, 0, 0, 0), kOutsideGrey);
}

TEST(Sample, PatientPositionsFollowOriginSpacingAndAxes) {
  auto volume = linear_volume({4, 4, 4});
  volume.spacing = {0.5, 2, 1};
  volume.origin = {10, 20, 30};
  // Grid x points along patient +y and grid y along patient -x. patient() turns grid (1, 2, 3)
  // into (10 - 4, 20 + 0.5, 30 + 3), which index_of maps back through spacings 0.5, 2 and 1.
  volume.axes = {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}};
  auto patient = [&](double x, double y, double z) {
    return Vec3{10 - 2 * y, 20 + 0.5 * x, 30 + z};
  };
  EXPECT_FLOAT_EQ(sample_at(volume, patient(1, 2, 3)), 1 + 20 + 300);
  EXPECT_FLOAT_EQ(sample_at(volume, patient(1.5, 2.25, 0.5)), 1.5f + 22.5f + 50.0f);
  // Grid x = -1 lies before the first column, so the position is air.
  EXPECT_EQ(sample_at(volume, patient(-1, 0, 0)), kOutsideGrey);
}

TEST(Slab, SampleCountsFollowThicknessModeAndSmallestSpacing) {
  struct Case {
    Vec3 spacing;
    double thickness;
    int32_t mode;
    uint32_t count;
  };
  // Non-average counts include both ends: 2.1 mm at 0.5 mm gives ceil(4.2) + 1 = 6. Zero,
  // negative, NaN and infinite thicknesses all give a thin slab of 1.
  const Case cases[] = {
      {{1, 0.25, 2}, 1, 0, 8},          // 1 / 0.125
      {{0.451, 0.451, 1}, 10, 0, 45},   // ceil(10 / 0.2255)
      {{0.2, 0.2, 0.2}, 20, 0, 64},     // limited
      {{0.5, 0.5, 0.5}, 2, 1, 5},       // ceil(2 / 0.5) + 1
      {{0.5, 0.5, 0.5}, 2.1, 3, 6},
      {{0.1, 0.1, 0.1}, 1000, 2, 4096}, // limited
      {{0.5, 0.5, 0.5}, 0, 1, 1},
      {{0.5, 0.5, 0.5}, -3, 0, 1},
      {{0.5, 0.5, 0.5}, std::nan(""), 0, 1},
      {{0.5, 0.5, 0.5}, INFINITY, 1, 1},
  };
  for (const auto& c : cases) {
    Volume volume;
    volume.spacing = c.spacing;
    const auto slab = Slab::make(volume, c.thickness, c.mode, 0, 1, {0, 0, 1});
    EXPECT_EQ(slab.count, c.count) << c.thickness << " mm, mode " << c.mode;
    // Thin slabs leave step_mm at 0, so only thick ones are checked.
    if (slab.count > 1) {
      EXPECT_FLOAT_EQ(slab.step_mm, float(c.thickness / c.count));
      EXPECT_DOUBLE_EQ(slab.step[2], double(slab.step_mm) / c.spacing[2]);
    }
  }
}

TEST(Slab, ModeArgumentSelectsTheCombination) {
  const Volume volume;
  // Values outside 0 ... 3 must fall back to the average.
  const std::pair<int32_t, Slab::Mode> cases[] = {
      {0, Slab::Mode::Average}, {1, Slab::Mode::Maximum}, {2, Slab::Mode::Minimum},
      {3, Slab::Mode::Xray},    {4, Slab::Mode::Average}, {-1, Slab::Mode::Average}};
  for (auto [m, mode] : cases) EXPECT_EQ(Slab::make(volume, 1, m, 0, 1, {0, 0, 1}).mode, mode) << m;
}

TEST(Slab, CombiningSamples) {
  const float nan = std::nanf("");
  auto slab_of = [](int32_t mode, float low, float high, float step_mm) {
    Slab slab;
    // The mode is taken through make, so the integer-to-mode mapping is the one under test. The
    // levels and step are then set directly.
    slab.mode = Slab::make(Volume{}, 1, mode, 0, 0, {0, 0, 1}).mode;
    slab.xray_low = low;
    slab.xray_high = high;
    slab.step_mm = step_mm;
    return slab;
  };
  struct Case {
    std::string what;
    Slab slab;
    std::vector<float> samples;
    float expected;
  };
  // Samples are given to combine directly, without a volume, so NaN and out-of-range levels can be
  // tried.
  const Case cases[] = {
      {"average", slab_of(0, 0, 0, 0), {1, 5, -3, 9}, 3},
      {"maximum", slab_of(1, 0, 0, 0), {1, 5, -3, 9}, 9},
      {"maximum ignores NaN", slab_of(1, 0, 0, 0), {nan, 1, nan, -3}, 1},
      {"minimum", slab_of(2, 0, 0, 0), {1, 5, -3, 9}, -3},
      {"minimum ignores NaN", slab_of(2, 0, 0, 0), {nan, 4, 2}, 2},
      // contributions 0, 0.5, 1 and nothing for NaN: 1.5 x 200 x 0.5 - 1000
      {"x-ray", slab_of(3, 0, 1000, 0.5f), {-1024, 500, 2000, nan}, -850},
      {"x-ray through air", slab_of(3, 0, 1000, 0.25f), {-1024, -1024, -1024}, -1000},
      // a range below 1 counts as 1: (0.25 - 0) / 1 and 1 (clamped)
      {"x-ray narrow range", slab_of(3, 0, 0.5f, 1), {0.25f, 3}, 1.25f * 200 - 1000},
      // a NaN range counts as 1 too
      {"x-ray NaN high", slab_of(3, 0, nan, 1), {0.5f, 7}, 1.5f * 200 - 1000},
  };
  for (const auto& c : cases) EXPECT_FLOAT_EQ(c.slab.combine(c.samples), c.expected) << c.what;
}

// 8 x 8 x 16 voxels of 1 mm, all 0 but slice 4 at 100.
Volume bright_slice_volume() {
  return make_volume({8, 8, 16}, [](int, int, int z) { return int16_t(z == 4 ? 100 : 0); });
}

TEST(Slab, SamplesAreCentredOnThePixelAlongTheDirection) {
  const auto volume = bright_slice_volume();
  std::vector<float> scratch(64);
  // z = 4 is the bright slice, so a sample at height z reads 100 x (1 - |z - 4|) within one voxel
  // of it.
  const Vec3 centre{3.5, 3.5, 4};
  // Average of 2 mm: 4 samples 0.5 mm apart at 3.25, 3.75, 4.25, 4.75 -> 25, 75, 75, 25.
  EXPECT_FLOAT_EQ(Slab::make(volume, 2, 0, 0, 0, {0, 0, 1}).value(volume, centre, scratch), 50);
  // The other modes: 3 samples at 3.33, 4, 4.67 -> 33.3, 100, 33.3.
  EXPECT_FLOAT_EQ(Slab::make(volume, 2, 1, 0, 0, {0, 0, 1}).value(volume, centre, scratch), 100);
  // Direction -z gives the same symmetric samples, so the minimum is still 100 / 3.
  EXPECT_NEAR(Slab::make(volume, 2, 2, 0, 0, {0, 0, -1}).value(volume, centre, scratch), 100.0 / 3, 1e-3);
  // Low 0 and high 100 give fractions 1/3, 1 and 1/3, summing to 5/3, which is multiplied by 200
  // and the 2/3 mm step.
  EXPECT_NEAR(Slab::make(volume, 2, 3, 0, 100, {0, 0, 1}).value(volume, centre, scratch),
              (5.0 / 3) * 200 * (2.0 / 3) - 1000, 1e-3);
  // Across the bright slice's plane nothing changes.
  EXPECT_FLOAT_EQ(Slab::make(volume, 2, 0, 0, 0, {1, 0, 0}).value(volume, {3.5, 3.5, 4.5}, scratch), 50);
  // A thin view is one sample, whatever the mode.
  EXPECT_FLOAT_EQ(Slab::make(volume, 0, 3, 0, 100, {0, 0, 1}).value(volume, {3.5, 3.5, 3.5}, scratch), 50);
}

TEST(Window, BytesAreTruncatedAndLimited) {
  struct Case {
    double centre, width;
    float value;
    uint8_t byte;
  };
  const float nan = std::nanf("");
  // Centre 50 and width 100 give low end 0 and scale 2.55. So 0.3 gives 0.765 (byte 0), 0.4 gives
  // 1.02 (byte 1), and 99.9 gives 254.7 (byte 254).
  const Case cases[] = {
      {50, 100, 0, 0},        {50, 100, 0.3f, 0},     {50, 100, 0.4f, 1},
      {50, 100, -5, 0},       {50, 100, 99.9f, 254},  {50, 100, 100, 255},
      {50, 100, 1e9f, 255},   {50, 100, nan, 0},
      {40, 0, 40.9f, 229},    // width 0 scales as 1: 255 x 0.9 = 229.5
      {40, -10, 45.5f, 127},  // a negative width scales as 1, from 45
      {40, nan, 40, 0},       // the window's low end is NaN
      {127.5, 255, 17.99f, 17},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Window(c.centre, c.width).byte(c.value), c.byte)
        << "centre " << c.centre << " width " << c.width << " value " << c.value;
}

SlicePlane axial_plane(Vec3 centre, double width_mm, double height_mm, double pixel) {
  // Columns run along +x and rows along +y.
  return {centre, {1, 0, 0}, {0, 1, 0}, width_mm, height_mm, pixel};
}

TEST(Slice, ThinSliceThroughVoxelCentresReproducesTheVoxels) {
  const auto volume = linear_volume({4, 3, 2});
  // Corner = centre - (2, 1.5, 0): voxel (0, 0, 1).
  const auto image = slice_image(volume, axial_plane({2, 1.5, 1}, 4, 3, 1), identity_window());
  ASSERT_EQ(image.width, 4u);
  ASSERT_EQ(image.height, 3u);
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 4; ++x)
      EXPECT_EQ(image.pixels[y * 4 + x], x + 10 * y + 100) << x << "," << y;
}

TEST(Slice, RowsFollowVAndColumnsFollowU) {
  const auto volume = linear_volume({4, 3, 2});
  // u along grid y, v along grid x: the image is the transposed section.
  const SlicePlane plane{{1.5, 2, 0}, {0, 1, 0}, {1, 0, 0}, 4, 3, 1};
  const auto image = slice_image(volume, plane, identity_window());
  ASSERT_EQ(image.width, 4u);
  for (uint32_t row = 0; row < 3; ++row)
    for (uint32_t column = 0; column < 3; ++column)
      EXPECT_EQ(image.pixels[row * 4 + column], row + 10 * column);
  EXPECT_EQ(image.pixels[3], Window(127.5, 255).byte(kOutsideGrey));  // grid y = 3 is outside
}

TEST(Slice, ImageSidesAreRoundedAndLimited) {
  const Volume volume = linear_volume({2, 2, 2});
  struct Case {
    double width_mm, height_mm, pixel;
    uint32_t width, height;
  };
  // 10.5 rounds to 11 and 2.49 to 2. Sizes of 0 or below, and NaN, give 1. 1e9 is capped at 4096,
  // and 2 / 0.3 = 6.67 rounds to 7.
  const Case cases[] = {
      {10.5, 2.49, 1, 11, 2},  {0, -4, 1, 1, 1}, {1e9, 1, 1, 4096, 1},
      {std::nan(""), 3, 0.5, 1, 6}, {2, 2, 0.3, 7, 7},
  };
  for (const auto& c : cases) {
    const auto image = slice_image(volume, axial_plane({0, 0, 0}, c.width_mm, c.height_mm, c.pixel), {});
    EXPECT_EQ(image.width, c.width) << c.width_mm;
    EXPECT_EQ(image.height, c.height) << c.height_mm;
    EXPECT_EQ(image.pixels.size(), std::size_t(c.width) * c.height);
  }
}

TEST(Slice, OutsideTheVolumeIsTheWindowedAir) {
  const auto volume = linear_volume({4, 4, 4});
  ViewStyle style;
  style.window_centre = -1000;
  style.window_width = 1000;
  // z = 50 lies beyond all 4 slices, so every pixel samples -1024.
  const auto image = slice_image(volume, axial_plane({2, 2, 50}, 8, 8, 1), style);
  const uint8_t air = Window(-1000, 1000).byte(kOutsideGrey);
  // The low end is -1500 and the scale 0.255, so air becomes floor(476 x 0.255) = 121. A pixel
  // left unfilled at 0 would therefore show.
  ASSERT_NE(air, 0);
  for (uint8_t pixel : image.pixels) ASSERT_EQ(pixel, air);
}

TEST(Slice, ThickSliceRunsItsSlabAcrossThePlane) {
  const auto volume = bright_slice_volume();
  ViewStyle style = identity_window();
  style.thickness = 2;
  style.mode = 0;
  // An axial plane at z = 4: the slab runs along z, across the bright slice.
  const auto image = slice_image(volume, axial_plane({3.5, 3.5, 4}, 1, 1, 1), style);
  EXPECT_EQ(image.pixels[0], 50);
  style.mode = 1;
  EXPECT_EQ(slice_image(volume, axial_plane({3.5, 3.5, 4}, 1, 1, 1), style).pixels[0], 100);
}

// Style of the panoramic comparisons: a window wide enough that no grey value saturates.
ViewStyle wide_window(double thickness, int32_t mode) {
  ViewStyle style;
  // Centre 500 and width 4000 give low end -1500 and scale 0.06375. Grey values from -1024 to 1999
  // land between 30 and 223, and every one lands above 0.
  style.window_centre = 500;
  style.window_width = 4000;
  style.thickness = thickness;
  style.mode = mode;
  return style;
}

// The slice of one pixel's width whose corner is `top` with columns along `tangent` and
// rows down along -z: what one panoramic column with up = +z must show.
GreyImage column_by_hand(const Volume& volume, Vec3 top, Vec3 tangent, uint32_t rows, double pixel,
                         const ViewStyle& style) {
  const Vec3 down{0, 0, -1};
  // The centre lies half a pixel along the tangent and half the column's height below top, so the
  // plane's corner lands exactly on top.
  const Vec3 centre{top[0] + pixel / 2 * tangent[0], top[1] + pixel / 2 * tangent[1],
                    top[2] - pixel * rows / 2};
  return slice_image(volume, {centre, tangent, down, pixel, pixel * rows, pixel}, style);
}

void expect_column(const GreyImage& panoramic, uint32_t column, const GreyImage& by_hand) {
  // The column images are one pixel wide, so row r of by_hand is pixels[r].
  ASSERT_EQ(by_hand.height, panoramic.height);
  for (uint32_t row = 0; row < panoramic.height; ++row)
    ASSERT_EQ(panoramic.pixels[row * panoramic.width + column], by_hand.pixels[row])
        << "column " << column << " row " << row;
}

TEST(Panoramic, StraightCurveMatchesSlicesAlongIt) {
  const auto volume = irregular_volume({24, 12, 16});
  const Polyline curve({{2, 6, 3}, {12, 6, 3}, {20, 6, 3}});
  ASSERT_DOUBLE_EQ(curve.length(), 18);
  // Up (0, 0, 2) is normalised inside. Height 9.5 at 0.5 mm pixels gives round(19) = 19 rows, and
  // offset 1.25 moves the surface across the arch.
  PanoramicSheet sheet{{0, 0, 2}, 1.5, 16, 10, 9.5, 0.5, 1.25};
  // Thin, thick-maximum and thick-minimum views must all match the slice views.
  for (auto style : {wide_window(0, 0), wide_window(3, 1), wide_window(3, 2)}) {
    const auto image = panoramic_image(volume, curve, sheet, style);
    ASSERT_EQ(image.width, 30u);  // floor(14.5 / 0.5) + 1
    ASSERT_EQ(image.height, 19u);
    for (uint32_t k = 0; k < image.width; ++k) {
      const double s = sheet.start + k * sheet.pixel;
      // Across the arch is tangent x up = (1, 0, 0) x (0, 0, 1) = (0, -1, 0).
      const Vec3 top{2 + s, 6 - sheet.offset, 3 + sheet.top};
      expect_column(image, k, column_by_hand(volume, top, {1, 0, 0}, 19, 0.5, style));
    }
  }
}

TEST(Panoramic, CurvedPolylineMatchesSlicesAtTheSamePoints) {
  const auto volume = irregular_volume({16, 16, 10});
  // An L: 8 mm along x, then 8 mm along y.
  const Polyline curve({{2, 2, 1}, {6, 2, 1}, {10, 2, 1}, {10, 10, 1}});
  auto point = [](double s) { return s <= 8 ? Vec3{2 + s, 2, 1} : Vec3{10, 2 + (s - 8), 1}; };
  auto tangent = [&](double s) {  // the chord from s - 1 to s + 1 mm, within the curve
    Vec3 a = point(std::max(s - 1, 0.0)), b = point(std::min(s + 1, 16.0));
    Vec3 d{b[0] - a[0], b[1] - a[1], 0};
    double inverse = 1 / std::hypot(d[0], d[1]);
    return Vec3{d[0] * inverse, d[1] * inverse, 0};
  };
  const PanoramicSheet sheet{{0, 0, 1}, 0, 16, 6, 6, 0.5, 0.5};
  const auto style = wide_window(0, 0);
  const auto image = panoramic_image(volume, curve, sheet, style);
  // 0 ... 16 mm at 0.5 mm gives floor(32) + 1 = 33 columns, and height 6 gives 12 rows.
  ASSERT_EQ(image.width, 33u);
  for (uint32_t k = 0; k < image.width; ++k) {
    const double s = k * sheet.pixel;
    // Across the arch is tangent x up = (ty, -tx, 0).
    const Vec3 t = tangent(s), p = point(s);
    const Vec3 top{p[0] + sheet.offset * t[1], p[1] - sheet.offset * t[0], p[2] + sheet.top};
    expect_column(image, k, column_by_hand(volume, top, t, 12, 0.5, style));
  }
}

TEST(Panoramic, ColumnsBeyondTheCurveStayBlack) {
  const auto volume = linear_volume({8, 8, 8});
  const Polyline curve({{1, 4, 4}, {4, 4, 4}});  // 3 mm
  // The sheet spans s = -5 ... 5 in 1 mm steps, giving 11 columns, of which s = 0 ... 3 lie on the
  // 3 mm curve.
  const PanoramicSheet sheet{{0, 0, 1}, -5, 5, 2, 4, 1, 0};
  const auto image = panoramic_image(volume, curve, sheet, wide_window(0, 0));
  ASSERT_EQ(image.width, 11u);
  ASSERT_EQ(image.height, 4u);
  for (uint32_t row = 0; row < image.height; ++row)
    for (uint32_t k = 0; k < image.width; ++k) {
      const double s = -5.0 + k;
      const uint8_t pixel = image.pixels[row * image.width + k];
      // Under the wide window even air at -1024 gives 30, so a 0 can only come from a skipped
      // column.
      if (s < 0 || s > 3)
        EXPECT_EQ(pixel, 0) << "s = " << s;
      else
        EXPECT_GT(pixel, 0) << "s = " << s;
    }
}

TEST(Panoramic, PolylineWalksChordsByLength) {
  // The repeated point makes a zero-length chord at s = 5, which at() must step over without
  // dividing by zero.
  const Polyline curve({{0, 0, 0}, {3, 4, 0}, {3, 4, 0}, {3, 4, 2}});
  EXPECT_DOUBLE_EQ(curve.length(), 7);
  // s = 2.5 is halfway along the first 5 mm chord, and s = 6 halfway up the last one. NaN returns
  // the first point.
  const std::pair<double, Vec3> cases[] = {
      {-1, {0, 0, 0}},     {0, {0, 0, 0}},     {2.5, {1.5, 2, 0}}, {5, {3, 4, 0}},
      {6, {3, 4, 1}},      {7, {3, 4, 2}},     {99, {3, 4, 2}},    {std::nan(""), {0, 0, 0}}};
  for (const auto& [s, expected] : cases) {
    const Vec3 p = curve.at(s);
    for (int a = 0; a < 3; ++a) EXPECT_DOUBLE_EQ(p[a], expected[a]) << "s = " << s;
  }
  // A single point has length 0.
  EXPECT_DOUBLE_EQ(Polyline({{1, 1, 1}}).length(), 0);
}

TEST(Panoramic, WidthCountsWholePixelSteps) {
  const auto volume = linear_volume({2, 2, 2});
  const Polyline curve({{0, 0, 0}, {1, 0, 0}});
  // With 1 mm pixels, end 2.99 gives floor(2.99) + 1 = 3 columns and end 0 gives 1. The curve's
  // length of 1 mm does not limit the width.
  const std::pair<PanoramicSheet, uint32_t> cases[] = {
      {{{0, 0, 1}, 0, 0, 0, 1, 1, 0}, 1},
      {{{0, 0, 1}, 0, 2.99, 0, 1, 1, 0}, 3},
      {{{0, 0, 1}, 0, 1e9, 0, 1, 1, 0}, 4096},
      {{{0, 0, 0}, 0, 3, 0, 1, 1, 0}, 4},  // an up direction of length 0 is kept as it is
  };
  for (const auto& [sheet, width] : cases)
    EXPECT_EQ(panoramic_image(volume, curve, sheet, {}).width, width) << sheet.end;
}

TEST(Views, ResultsDoNotDependOnTheThreadCount) {
  const auto volume = irregular_volume({40, 40, 40});
  const Polyline curve({{5, 5, 20}, {20, 30, 20}, {35, 5, 20}});
  auto render = [&] {
    SlicePlane plane{{20, 20, 20}, {0.6, 0.8, 0}, {0, 0, 1}, 48, 48, 0.7};
    std::vector<uint8_t> all = slice_image(volume, plane, wide_window(4, 0)).pixels;
    // Starting at s = -2 puts columns before the curve into the comparison, and the X-ray slab
    // exercises the largest per-row scratch.
    auto more = panoramic_image(volume, curve, {{0, 0, 1}, -2, 50, 10, 20, 0.4, 1}, wide_window(3, 3));
    all.insert(all.end(), more.pixels.begin(), more.pixels.end());
    return all;
  };
  // The reference render runs with the pool stopped. Each thread count must then reproduce it byte
  // for byte.
  stop_pool();
  const auto alone = render();
  for (unsigned threads : {1u, 2u}) {
    std::string error;
    ASSERT_TRUE(start_pool(threads, error)) << error;
    EXPECT_EQ(render(), alone) << threads << " threads";
    stop_pool();
  }
}

TEST(Line, SamplesAreEvenlySpacedFromStartToEnd) {
  const auto volume = linear_volume({4, 4, 4});
  const auto values = sample_line(volume, {0, 1, 2}, {3, 1, 2}, 7);
  ASSERT_EQ(values.size(), 7u);
  // From x = 0 to 3 in 7 samples the step is 0.5 voxel at y = 1, z = 2, giving 0.5 k + 10 + 200.
  for (int k = 0; k < 7; ++k) EXPECT_FLOAT_EQ(values[k], 0.5f * k + 10 + 200) << k;
  const std::pair<int32_t, std::size_t> counts[] = {{1, 1}, {0, 1}, {-5, 1}, {70000, 65536}};
  for (auto [asked, given] : counts) {
    // From (1, 1, 1) to (9, 1, 1) the segment leaves the 4-voxel grid. A line of several samples
    // therefore ends in air, while its first sample is always 1 + 10 + 100.
    const auto some = sample_line(volume, {1, 1, 1}, {9, 1, 1}, asked);
    ASSERT_EQ(some.size(), given) << asked;
    EXPECT_FLOAT_EQ(some.front(), 111) << asked;
    if (given > 1) {
      EXPECT_EQ(some.back(), kOutsideGrey);
    }
  }
}

}  // namespace
}  // namespace vt
