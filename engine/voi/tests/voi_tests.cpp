// The volume edits on small synthetic volumes: trims, flips and quarter turns against their
// voxel and geometry rules, the free turn against the grey values of a linear ramp, the
// sculpt outlines, erasing and its exact undo and redo within the budget.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>

#include "base/pool.h"
#include "volume/assemble.h"
#include "voi/voi.h"

namespace {

using namespace vt;
using Matrix = std::array<double, 9>;

constexpr double kPi = 3.14159265358979323846;

// A volume of distinct voxel values (so every permutation shows), with the given axes.
Volume numbered(std::array<uint32_t, 3> dims, std::array<Vec3, 3> axes = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}) {
  Volume v;
  v.dims = dims;
  v.axes = axes;
  v.spacing = {0.5, 0.6, 0.7};
  v.origin = {-10, 5, 20};
  v.voxels.resize(v.voxel_count());
  for (std::size_t i = 0; i < v.voxels.size(); ++i) v.voxels[i] = int16_t(i * 7 % 30011 - 15000);
  update_grey_range(v);
  return v;
}

Vec3 position(const Volume& v, const Vec3& index) {
  Vec3 p = v.origin;
  for (int a = 0; a < 3; ++a)
    for (int c = 0; c < 3; ++c) p[c] += v.axes[a][c] * v.spacing[a] * index[a];
  return p;
}

Vec3 centre(const Volume& v) {
  return position(v, {(v.dims[0] - 1) / 2.0, (v.dims[1] - 1) / 2.0, (v.dims[2] - 1) / 2.0});
}

void expect_near(const Vec3& a, const Vec3& b, double tolerance = 1e-9) {
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(a[c], b[c], tolerance) << "component " << c;
}

Matrix about_z(double degrees) {
  const double c = std::cos(degrees * kPi / 180), s = std::sin(degrees * kPi / 180);
  return {c, -s, 0, s, c, 0, 0, 0, 1};
}

Matrix about_x(double degrees) {
  const double c = std::cos(degrees * kPi / 180), s = std::sin(degrees * kPi / 180);
  return {1, 0, 0, 0, c, -s, 0, s, c};
}

// Grid axes with grid x along patient y, grid y along patient -z, grid z along patient -x.
const std::array<Vec3, 3> kPermuted{{{0, 1, 0}, {0, 0, -1}, {-1, 0, 0}}};

TEST(Crop, ClampsTheBoxAndMovesTheOrigin) {
  struct Case {
    std::array<uint32_t, 3> min, max, lo, dims;
  };
  const Case cases[] = {
      {{1, 2, 0}, {3, 4, 1}, {1, 2, 0}, {3, 3, 2}},           // an ordinary box
      {{4, 0, 0}, {2, 9, 99}, {2, 0, 0}, {1, 6, 3}},          // min > max: one voxel at max; clamped
      {{0, 0, 0}, {0xFFFFFFFFu, 5, 2}, {0, 0, 0}, {5, 6, 3}}, // everything
      {{9, 9, 9}, {9, 9, 9}, {4, 5, 2}, {1, 1, 1}},           // beyond: the last voxel
  };
  for (const Case& c : cases) {
    const Volume before = numbered({5, 6, 3});
    Volume v = before;
    crop(v, c.min, c.max);
    ASSERT_EQ(v.dims, c.dims);
    ASSERT_EQ(v.voxels.size(), v.voxel_count());
    for (uint32_t z = 0; z < v.dims[2]; ++z)
      for (uint32_t y = 0; y < v.dims[1]; ++y)
        for (uint32_t x = 0; x < v.dims[0]; ++x)
          ASSERT_EQ(v.voxels[v.index(x, y, z)], before.voxels[before.index(x + c.lo[0], y + c.lo[1], z + c.lo[2])]);
    expect_near(v.origin, position(before, {double(c.lo[0]), double(c.lo[1]), double(c.lo[2])}));
    const auto [low, high] = std::minmax_element(v.voxels.begin(), v.voxels.end());
    EXPECT_EQ(v.hu_min, *low);
    EXPECT_EQ(v.hu_max, *high);
  }
}

TEST(Flip, MirrorsAlongTheGridAxisClosestToPatientZ) {
  for (const auto& axes : {std::array<Vec3, 3>{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, kPermuted}) {
    const Volume before = numbered({4, 5, 3}, axes);
    const unsigned k = axes == kPermuted ? 1 : 2;
    Volume v = before;
    flip_z(v);
    EXPECT_EQ(v.dims, before.dims);
    EXPECT_EQ(v.origin, before.origin);
    std::array<uint32_t, 3> i{}, mirrored{};
    for (i[2] = 0; i[2] < 3; ++i[2])
      for (i[1] = 0; i[1] < 5; ++i[1])
        for (i[0] = 0; i[0] < 4; ++i[0]) {
          mirrored = i;
          mirrored[k] = before.dims[k] - 1 - i[k];
          ASSERT_EQ(v.voxels[v.index(i[0], i[1], i[2])], before.voxels[before.index(mirrored[0], mirrored[1], mirrored[2])]);
        }
    flip_z(v);
    EXPECT_EQ(v.voxels, before.voxels);
  }
}

// Where the content of old voxel `index` lies after the turn, found by its unique value.
Vec3 moved_to(const Volume& before, const Volume& after, std::array<uint32_t, 3> index) {
  const int16_t value = before.voxels[before.index(index[0], index[1], index[2])];
  const std::size_t at = std::size_t(std::find(after.voxels.begin(), after.voxels.end(), value) - after.voxels.begin());
  const std::size_t nx = after.dims[0], ny = after.dims[1];
  return position(after, {double(at % nx), double(at / nx % ny), double(at / (nx * ny))});
}

Vec3 minus(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

TEST(QuarterTurn, TurnsTheContentAQuarterAboutThePatientAxis) {
  for (const auto& axes : {std::array<Vec3, 3>{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, kPermuted})
    for (unsigned axis = 0; axis < 3; ++axis)
      for (bool plus : {true, false}) {
        SCOPED_TRACE("axis " + std::to_string(axis) + (plus ? " +" : " -"));
        const Volume before = numbered({4, 5, 3}, axes);
        auto turn = quarter_turned(before, axis, plus);
        ASSERT_TRUE(turn) << turn.error();
        expect_near(centre(*turn), centre(before));
        // Two voxels' offsets from the centre turn by a quarter about the patient axis: the
        // component along it stays, the rest keeps its length and turns by 90°.
        const Vec3 c = centre(before);
        for (std::array<uint32_t, 3> corner : {std::array<uint32_t, 3>{0, 0, 0}, {3, 1, 2}}) {
          const Vec3 from = minus(position(before, {double(corner[0]), double(corner[1]), double(corner[2])}), c);
          const Vec3 to = minus(moved_to(before, *turn, corner), c);
          EXPECT_NEAR(to[axis], from[axis], 1e-9);
          const unsigned p = (axis + 1) % 3, q = (axis + 2) % 3;
          EXPECT_NEAR(from[p] * to[p] + from[q] * to[q], 0, 1e-9);
          EXPECT_NEAR(std::hypot(from[p], from[q]), std::hypot(to[p], to[q]), 1e-9);
        }
        // Four turns the same way give the first voxels; every turn swaps two counts.
        Volume v = before;
        for (int i = 0; i < 4; ++i) {
          auto next = quarter_turned(v, axis, plus);
          ASSERT_TRUE(next);
          EXPECT_NE(next->dims, v.dims);
          v = std::move(*next);
        }
        EXPECT_EQ(v.voxels, before.voxels);
        EXPECT_EQ(v.dims, before.dims);
        EXPECT_EQ(v.spacing, before.spacing);
        expect_near(v.origin, before.origin);
        // A turn back undoes a turn.
        auto back = quarter_turned(*turn, axis, !plus);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->voxels, before.voxels);
      }
  EXPECT_EQ(quarter_turned(numbered({2, 2, 2}), 3, true).error(), "unknown axis");
}

// A volume whose grey value is a linear function of the patient position.
Volume ramp(std::array<uint32_t, 3> dims, const Vec3& gradient) {
  Volume v = numbered(dims);
  for (uint32_t z = 0; z < dims[2]; ++z)
    for (uint32_t y = 0; y < dims[1]; ++y)
      for (uint32_t x = 0; x < dims[0]; ++x) {
        const Vec3 p = position(v, {double(x), double(y), double(z)});
        v.voxels[v.index(x, y, z)] = int16_t(std::lround(gradient[0] * p[0] + gradient[1] * p[1] + gradient[2] * p[2]));
      }
  update_grey_range(v);
  return v;
}

TEST(FreeTurn, ResamplesTheSameContentOntoTheTurnedGrid) {
  const Vec3 gradient{3, -5, 7};
  const Volume before = ramp({30, 26, 20}, gradient);
  const Matrix rotation = about_x(25);
  auto turn = turned(before, rotation);
  ASSERT_TRUE(turn) << turn.error();
  const Volume& v = *turn;
  expect_near(centre(v), centre(before), 1e-9);
  // The old z axis turned by 25° about x: Rᵀ (0, 0, 1) = (0, sin 25°, cos 25°).
  expect_near(v.axes[2], {0, std::sin(25 * kPi / 180), std::cos(25 * kPi / 180)}, 1e-12);
  EXPECT_EQ(v.spacing, before.spacing);
  // Extent of the old box along the new y axis, in new steps: 25 x 0.6 cos + 19 x 0.7 sin.
  const double along_y = (25 * 0.6 * std::cos(25 * kPi / 180) + 19 * 0.7 * std::sin(25 * kPi / 180)) / 0.6;
  EXPECT_EQ(v.dims[1], uint32_t(std::ceil(along_y - 1e-6)) + 1);
  EXPECT_EQ(v.dims[0], 30u);
  // Inside the old box (with a voxel's margin) the ramp's value is found again within a
  // grey level (rounding of the source and of the interpolation); outside it is -1024.
  std::size_t inside = 0, outside = 0;
  for (uint32_t z = 0; z < v.dims[2]; ++z)
    for (uint32_t y = 0; y < v.dims[1]; ++y)
      for (uint32_t x = 0; x < v.dims[0]; ++x) {
        const Vec3 p = position(v, {double(x), double(y), double(z)});
        const Vec3 d = minus(p, before.origin);
        bool within = true, beyond = false;
        for (int a = 0; a < 3; ++a) {
          const double index = (d[0] * before.axes[a][0] + d[1] * before.axes[a][1] + d[2] * before.axes[a][2]) / before.spacing[a];
          within = within && index >= 0 && index <= before.dims[a] - 1.0;
          beyond = beyond || index < -0.5 - 1e-9 || index > before.dims[a] - 0.5 + 1e-9;
        }
        const int16_t value = v.voxels[v.index(x, y, z)];
        if (within) {
          ++inside;
          ASSERT_NEAR(value, gradient[0] * p[0] + gradient[1] * p[1] + gradient[2] * p[2], 1.0);
        } else if (beyond) {
          ++outside;
          ASSERT_EQ(value, -1024);
        }
      }
  EXPECT_GT(inside, 10000u);
  EXPECT_GT(outside, 1000u);
}

TEST(FreeTurn, TheIdentityKeepsTheVoxels) {
  const Volume before = numbered({7, 6, 5}, kPermuted);
  auto same = turned(before, {1, 0, 0, 0, 1, 0, 0, 0, 1});
  ASSERT_TRUE(same);
  EXPECT_EQ(same->dims, before.dims);
  EXPECT_EQ(same->voxels, before.voxels);
}

TEST(FreeTurn, RefusesWhatIsNotARotation) {
  const Volume v = numbered({3, 3, 3});
  const Matrix refused[] = {
      {1, 0, 0, 0, 1, 0, 0, 0, -1},        // a reflection
      {1, 0, 0, 0, 1, 0, 0, 0, 1.001},     // not of unit length
      {1, 0.01, 0, 0, 1, 0, 0, 0, 1},      // not orthogonal
      {NAN, 0, 0, 0, 1, 0, 0, 0, 1},
      {0, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const Matrix& m : refused) EXPECT_EQ(turned(v, m).error(), "The new orientation isn't a rotation.");
}

TEST(FreeTurn, TooManyVoxelsAskForATrim) {
  Volume v;
  v.dims = {65536, 65536, 1};  // a frame only: the turn refuses before reading voxels
  EXPECT_EQ(turned(v, about_z(45)).error(), "Not enough memory to turn the volume; trim it first.");
}

TEST(FreeTurn, SameVoxelsOnOneAndTwoThreads) {
  const Volume before = numbered({40, 36, 30}, kPermuted);
  const Matrix rotation = about_z(17);
  auto alone = turned(before, rotation);
  ASSERT_TRUE(alone);
  for (unsigned threads : {1u, 2u}) {
    std::string error;
    ASSERT_TRUE(start_pool(threads, error)) << error;
    auto pooled = turned(before, rotation);
    stop_pool();
    ASSERT_TRUE(pooled);
    EXPECT_EQ(pooled->voxels, alone->voxels) << threads << " threads";
  }
}

// A sculpt record: an orthographic view of the box [-1, 1]² in x and y seen from +z
// (clip = position), 10 x 10 pixels, and the outlines given.
std::vector<double> record(bool invert, const std::vector<std::vector<double>>& outlines) {
  std::vector<double> r{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 10, 10, double(invert), double(outlines.size())};
  for (const auto& o : outlines) r.push_back(double(o.size() / 2));
  for (const auto& o : outlines) r.insert(r.end(), o.begin(), o.end());
  return r;
}

TEST(Sculpt, RefusesMalformedRecords) {
  const std::vector<double> good = record(false, {{1, 1, 5, 1, 5, 5}});
  ASSERT_TRUE(parse_sculpt(good));
  auto with = [&](std::size_t at, double value) {
    std::vector<double> r = good;
    r[at] = value;
    return r;
  };
  const std::vector<std::vector<double>> bad = {
      std::vector<double>(good.begin(), good.begin() + 19),  // shorter than its head
      with(16, 0), with(17, 8193), with(3, NAN), with(25, INFINITY),
      with(19, -1), with(19, 2),                              // outline count past the numbers
      with(20, 4), with(20, -1),                              // point count past the numbers
      [&] { auto r = good; r.push_back(0); return r; }(),     // numbers left over
  };
  for (std::size_t i = 0; i < bad.size(); ++i)
    EXPECT_EQ(parse_sculpt(bad[i]).error(), "The sculpt outline is malformed.") << "case " << i;
  EXPECT_TRUE(parse_sculpt(record(true, {})));
}

TEST(Sculpt, FillsOutlinesByPixelCentres) {
  // A rectangle from x 2 to 5.4 and y 1 to 3: pixel centres 2.5…4.5 and rows 1, 2; a second,
  // overlapping outline adds its own pixels; a two-point outline adds nothing.
  auto view = parse_sculpt(record(false, {{2, 1, 5.4, 1, 5.4, 3, 2, 3}, {4, 2, 7, 2, 7, 4, 4, 4}, {0, 0, 9, 9}}));
  ASSERT_TRUE(view);
  const std::vector<uint8_t> mask = outline_mask(*view);
  std::string rows;
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 10; ++x) rows += mask[y * 10 + x] ? '#' : '.';
    rows += '\n';
  }
  EXPECT_EQ(rows, "..........\n..###.....\n..#####...\n....###...\n..........\n");
}

// A 8 x 8 x 2 volume filling the view's square [-1, 1]² (voxel centres ±0.875).
Volume in_view() {
  Volume v = numbered({8, 8, 2});
  v.spacing = {0.25, 0.25, 0.25};
  v.origin = {-0.875, 0.875, 0};
  v.axes = {{{1, 0, 0}, {0, -1, 0}, {0, 0, 1}}};  // grid rows run down the view like pixels
  return v;
}

std::size_t erased_count(const Volume& v) { return std::size_t(std::count(v.voxels.begin(), v.voxels.end(), -1024)); }

TEST(Sculpt, ErasesInsideOrOutsideTheOutlines) {
  // The left half of the view: pixels 0…4 of every row, which cover voxel columns 0…3.
  const std::vector<double> left{0, 0, 5, 0, 5, 10, 0, 10};
  struct Case {
    bool invert;
    std::vector<std::vector<double>> outlines;
    std::size_t erased;
  };
  const Case cases[] = {{false, {left}, 64}, {true, {left}, 64}, {true, {}, 128}, {false, {}, 0},
                        {true, {{0, 0, 9, 9}}, 128}};
  for (const Case& c : cases) {
    Volume v = in_view();
    auto view = parse_sculpt(record(c.invert, c.outlines));
    ASSERT_TRUE(view);
    auto erased = sculpt(v, *view, nullptr, 1);
    ASSERT_TRUE(erased);
    EXPECT_EQ(*erased, c.erased);
    EXPECT_EQ(erased_count(v), c.erased);
    if (c.erased == 64) EXPECT_EQ(v.voxels[v.index(c.invert ? 4 : 0, 3, 1)], -1024);
    const auto [low, high] = std::minmax_element(v.voxels.begin(), v.voxels.end());
    EXPECT_EQ(v.hu_min, *low);
    EXPECT_EQ(v.hu_max, *high);
  }
}

TEST(Sculpt, UndoAndRedoRestoreExactVoxels) {
  const Volume before = in_view();
  Volume v = before;
  History history;
  auto first = parse_sculpt(record(false, {{0, 0, 5, 0, 5, 10, 0, 10}}));
  auto second = parse_sculpt(record(false, {{0, 0, 10, 0, 10, 3, 0, 3}}));
  ASSERT_TRUE(sculpt(v, *first, &history, 7));
  const Volume after_first = v;
  ASSERT_TRUE(sculpt(v, *second, &history, 7));
  const Volume after_second = v;
  EXPECT_EQ(history.undo.size(), 2u);
  EXPECT_EQ(history.undo[0].values.size(), 64u);
  EXPECT_EQ(history.undo[0].bytes(), 8 * 2 + 2 * 64u);

  ASSERT_TRUE(step(history, v, false, 7));
  EXPECT_EQ(v.voxels, after_first.voxels);
  ASSERT_TRUE(step(history, v, false, 7));
  EXPECT_EQ(v.voxels, before.voxels);
  EXPECT_EQ(v.hu_min, before.hu_min);
  EXPECT_EQ(step(history, v, false, 7).error(), "There is no sculpt to undo or redo.");
  ASSERT_TRUE(step(history, v, true, 7));
  ASSERT_TRUE(step(history, v, true, 7));
  EXPECT_EQ(v.voxels, after_second.voxels);
  EXPECT_EQ(step(history, v, true, 7).error(), "There is no sculpt to undo or redo.");

  // A new sculpt after an undo empties the redo list.
  ASSERT_TRUE(step(history, v, false, 7));
  ASSERT_TRUE(sculpt(v, *first, &history, 7));
  EXPECT_EQ(history.redo.size(), 0u);
  EXPECT_EQ(history.undo.size(), 2u);
}

TEST(Sculpt, StepsOfAnotherVolumeAreMovedWithoutApplying) {
  Volume v = in_view();
  History history;
  ASSERT_TRUE(sculpt(v, *parse_sculpt(record(true, {})), &history, 7));
  Volume other = in_view();  // same size, another volume
  auto taken = step(history, other, false, 8);
  ASSERT_TRUE(taken);
  EXPECT_FALSE(*taken);
  EXPECT_EQ(other.voxels, in_view().voxels);
  EXPECT_EQ(history.redo.size(), 1u);
}

TEST(Sculpt, TheBudgetDropsRedoFirstThenTheOldestUndo) {
  Volume v = in_view();
  History history;
  const auto everything = *parse_sculpt(record(true, {}));
  const std::size_t step_bytes = 8 * 2 + 2 * 128;
  history.budget = 2 * step_bytes;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(sculpt(v, everything, &history, 1));
  EXPECT_EQ(history.undo.size(), 2u);
  EXPECT_LE(history.bytes(), history.budget);
  ASSERT_TRUE(step(history, v, false, 1));
  ASSERT_EQ(history.redo.size(), 1u);
  ASSERT_TRUE(sculpt(v, everything, &history, 1));  // room made from the redo step first
  EXPECT_EQ(history.undo.size(), 2u);
  EXPECT_TRUE(history.redo.empty());
  // A step larger than the whole budget is still kept, alone.
  history.budget = 10;
  ASSERT_TRUE(sculpt(v, everything, &history, 1));
  EXPECT_EQ(history.undo.size(), 1u);
}

}  // namespace
