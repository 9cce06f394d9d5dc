// The volume edits through their exports: the summary, what each edit drops from the engine
// state, the free turn's orientation base in its three modes, sculpting with undo and redo,
// and the failures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/pool.h"
#include "volume/assemble.h"
#include "voi/voi.h"
#include "wasm/abi.h"
#include "wasm/state.h"
#include "wasm/voi_exports.h"

namespace {

using namespace vt;
using Matrix = std::array<double, 9>;

// The engine's result buffer read as text, where failures leave their message.
std::string result_text() { return std::string(reinterpret_cast<const char*>(vt_result_ptr()), vt_result_len()); }

// The result buffer read as doubles; len / 8 drops any trailing partial number, and memcpy avoids
// reading unaligned doubles.
std::vector<double> result_numbers() {
  std::vector<double> numbers(vt_result_len() / 8);
  std::memcpy(numbers.data(), vt_result_ptr(), numbers.size() * 8);
  return numbers;
}

// A fresh engine holding a 24 x 20 x 16 volume of smooth grey values with oblique axes.
EngineState& engine_with_volume() {
  // Reset first, so that no volume, history or orientation base from an earlier test carries over.
  vt_reset();
  EngineState& engine = state();
  Volume v;
  v.dims = {24, 20, 16};
  v.spacing = {0.4, 0.4, 0.5};
  v.origin = {-3, 2, 10};
  const double c = std::cos(0.1), s = std::sin(0.1);
  // Grid axes turned 0.1 rad about z, so no grid axis lies along a patient axis.
  v.axes = {{{c, s, 0}, {-s, c, 0}, {0, 0, 1}}};
  v.voxels.resize(v.voxel_count());
  for (uint32_t z = 0; z < 16; ++z)
    for (uint32_t y = 0; y < 20; ++y)
      for (uint32_t x = 0; x < 24; ++x)
        v.voxels[v.index(x, y, z)] = int16_t(1000 * std::sin(0.3 * x) * std::cos(0.2 * y) + 40 * z);
  update_grey_range(v);
  engine.volume = std::move(v);
  // Sculpt steps record this id; a step applies only while it matches.
  engine.volume_id = 1;
  return engine;
}

// Fills every part of the state tied to the voxel grid, and one object.
void fill_grid_data(EngineState& engine) {
  // Sets every grid-tied part of the state to something non-empty, so that a drop can be seen.
  engine.arch_cache_filled = true;
  engine.label_painting = LabelPainting{{1}};
  engine.ai_run = AiRun{};
  engine.ai_label_map.assign(4, 1);
  engine.cloud_buffer.assign(4, 1);
  engine.jaw_box = JawBox{};
  engine.objects.emplace_back();
}

void expect_grid_data_dropped(const EngineState& engine) {
  EXPECT_FALSE(engine.arch_cache_filled);
  EXPECT_FALSE(engine.label_painting);
  EXPECT_FALSE(engine.ai_run);
  EXPECT_TRUE(engine.ai_label_map.empty());
  EXPECT_TRUE(engine.cloud_buffer.empty());
  EXPECT_FALSE(engine.jaw_box);
  // The object added by fill_grid_data must survive every edit.
  EXPECT_EQ(engine.objects.size(), 1u);
}

Matrix about_z(double degrees) {
  const double c = std::cos(degrees * M_PI / 180), s = std::sin(degrees * M_PI / 180);
  return {c, -s, 0, s, c, 0, 0, 0, 1};
}

// Mode 0 turns with no base kept, mode 2 turns and keeps a base, mode 1 turns from the base and
// drops it; mode 3 is refused, as the tests below show.
int32_t orient(const Matrix& m, int32_t mode) { return vt_orient(m.data(), mode); }

// A sculpt record over an orthographic view of [-100, 100]² mm seen from +z, 100 x 100
// pixels: invert and the outlines given.
std::vector<double> sculpt_record(bool invert, const std::vector<std::vector<double>>& outlines) {
  const double k = 1.0 / 100;
  // Column-major diagonal (k, k, k, 1) scales patient mm by 1/100 with w = 1. Width and height 100
  // follow, then invert and the outline count. Patient x = 0 maps to column (0 + 1) / 2 × 100 =
  // 50.
  std::vector<double> r{k, 0, 0, 0, 0, k, 0, 0, 0, 0, k, 0, 0, 0, 0, 1, 100, 100, double(invert), double(outlines.size())};
  // One point count per outline (two numbers per point), then all the coordinates.
  for (const auto& o : outlines) r.push_back(double(o.size() / 2));
  for (const auto& o : outlines) r.insert(r.end(), o.begin(), o.end());
  return r;
}

int32_t sculpt(const std::vector<double>& record, int32_t keep) {
  return vt_sculpt(record.data(), int32_t(record.size()), keep);
}

// Filling with pixel(x) = ceil(x − 0.5) covers columns 0 to 50. Column = x / 2 + 50 in patient mm,
// so voxels with patient x below 2 mm are erased.
const std::vector<double> kLeftHalf{0, 0, 51, 0, 51, 100, 0, 100};

TEST(VoiExports, EveryEditNeedsAVolume) {
  vt_reset();
  const Matrix identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
  const std::vector<double> record = sculpt_record(false, {});
  // Every call answers -1, and only the last call's message is checked after the loop.
  const int32_t codes[] = {vt_crop(0, 0, 0, 1, 1, 1), vt_flip_z(), vt_rotate90(0, 1), orient(identity, 0),
                           sculpt(record, 1), vt_sculpt_undo(0)};
  for (int32_t code : codes) EXPECT_EQ(code, -1);
  EXPECT_EQ(result_text(), "Open a CBCT first.");
  vt_sculpt_forget();  // nothing to forget, no answer
}

TEST(VoiExports, TheSummaryDescribesTheEditedVolume) {
  EngineState& engine = engine_with_volume();
  // The min/max pairs are x (2, 1), y (3, 100) and z (4, 9). x's max 1 is below its min, so the
  // min is pulled down to 1, one voxel. y's max is clamped to 19, giving 3 to 19, 17 voxels. z
  // gives 4 to 9, 6 voxels.
  ASSERT_EQ(vt_crop(2, 3, 4, 1, 100, 9), 0) << result_text();
  const Volume& v = *engine.volume;
  const std::vector<double> s = result_numbers();
  // Summary layout: dims, spacing, origin, hu_min, hu_max, then undo (11) and redo (12), both 0
  // after a crop, then the three axes.
  ASSERT_EQ(s.size(), 22u);
  EXPECT_EQ(std::vector<double>(s.begin(), s.begin() + 3), (std::vector<double>{1, 17, 6}));
  EXPECT_EQ(std::vector<double>(s.begin() + 3, s.begin() + 6), (std::vector<double>{0.4, 0.4, 0.5}));
  for (int c = 0; c < 3; ++c) EXPECT_DOUBLE_EQ(s[6 + c], v.origin[c]);
  EXPECT_EQ(s[9], v.hu_min);
  EXPECT_EQ(s[10], v.hu_max);
  EXPECT_EQ(s[11], 0);
  EXPECT_EQ(s[12], 0);
  for (int a = 0; a < 3; ++a)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(s[13 + 3 * a + c], v.axes[a][c]);
}

// Checks which edits keep the sculpt history and which keep the orientation base.
TEST(VoiExports, EditsDropGridDataAndWhatTheirRowSays) {
  struct Case {
    const char* name;
    std::function<int32_t()> edit;
    bool keeps_history, keeps_base;
  };
  const std::vector<double> left = sculpt_record(false, {kLeftHalf});
  const Case cases[] = {
      {"crop", [] { return vt_crop(0, 0, 0, 5, 5, 5); }, false, false},
      {"flip", [] { return vt_flip_z(); }, false, false},
      {"quarter turn", [] { return vt_rotate90(2, 0); }, false, false},
      {"free turn", [] { return orient(about_z(10), 1); }, false, true},
      {"sculpt", [&] { return sculpt(left, 1); }, true, false},
      {"undo", [] { return vt_sculpt_undo(0); }, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineState& engine = engine_with_volume();
    // The mode-2 turn and the sculpt give every edit both a base and a history to keep or drop.
    ASSERT_EQ(orient(about_z(5), 2), 0) << result_text();
    ASSERT_EQ(sculpt(left, 1), 0) << result_text();
    engine.orientation_base = *engine.volume;  // a base beside the history
    fill_grid_data(engine);
    ASSERT_EQ(c.edit(), 0) << result_text();
    expect_grid_data_dropped(engine);
    EXPECT_EQ(engine.sculpt_history.undo.size() + engine.sculpt_history.redo.size() > 0, c.keeps_history);
    EXPECT_EQ(bool(engine.orientation_base), c.keeps_base);
  }
  // Forgetting clears both stacks and the orientation base.
  vt_sculpt_forget();
  EXPECT_TRUE(state().sculpt_history.undo.empty() && state().sculpt_history.redo.empty());
  EXPECT_FALSE(state().orientation_base);
}

TEST(VoiExports, RepeatedTurnsStartFromTheUnturnedVolume) {
  EngineState& engine = engine_with_volume();
  const Volume unturned = *engine.volume;
  ASSERT_EQ(orient(about_z(40), 0), 0) << result_text();
  const Volume once = *engine.volume;
  EXPECT_FALSE(engine.orientation_base);

  // The mode-2 turn of 30° then the mode-1 turn of 40° from the base must equal a single 40° turn
  // of the unturned volume.
  engine_with_volume();
  ASSERT_EQ(orient(about_z(30), 2), 0) << result_text();
  ASSERT_TRUE(engine.orientation_base);
  ASSERT_EQ(orient(about_z(40), 1), 0) << result_text();
  EXPECT_EQ(engine.volume->voxels, once.voxels);
  EXPECT_EQ(engine.volume->dims, once.dims);
  EXPECT_EQ(engine.volume->origin, once.origin);
  // The identity from the base gives back the unturned voxels, origin and axes, and drops the
  // base.
  ASSERT_EQ(orient({1, 0, 0, 0, 1, 0, 0, 0, 1}, 1), 0) << result_text();
  EXPECT_EQ(engine.volume->voxels, unturned.voxels);
  EXPECT_EQ(engine.volume->origin, unturned.origin);
  EXPECT_EQ(engine.volume->axes, unturned.axes);
  EXPECT_FALSE(engine.orientation_base);

  // Mode 2 makes the turned volume the new base.
  ASSERT_EQ(orient(about_z(40), 0), 0);
  // After the mode-0 40° turn, mode 2 stores that turned volume as the new base before turning it
  // back.
  ASSERT_EQ(orient(about_z(-40), 2), 0);
  EXPECT_EQ(engine.orientation_base->voxels, once.voxels);
}

TEST(VoiExports, TurnFailuresLeaveTheVolume) {
  EngineState& engine = engine_with_volume();
  const Volume before = *engine.volume;
  ASSERT_EQ(orient(about_z(30), 2), 0);
  const Volume turned_once = *engine.volume;
  // A determinant of −1 (a mirror) is refused; the volume and the base stay as they were.
  EXPECT_EQ(orient({1, 0, 0, 0, 1, 0, 0, 0, -1}, 1), -1);
  EXPECT_EQ(result_text(), "The new orientation isn't a rotation.");
  EXPECT_EQ(engine.volume->voxels, turned_once.voxels);
  EXPECT_EQ(engine.orientation_base->voxels, before.voxels);
  EXPECT_EQ(vt_orient(nullptr, 1), -1);
  EXPECT_EQ(result_text(), "Not enough memory.");
  EXPECT_EQ(orient(about_z(3), 3), -1);
  EXPECT_EQ(result_text(), "unknown orientation mode");
  EXPECT_EQ(vt_rotate90(3, 1), -1);
  EXPECT_EQ(result_text(), "unknown axis");
  EXPECT_EQ(vt_rotate90(-1, 1), -1);
  EXPECT_EQ(result_text(), "unknown axis");
}

TEST(VoiExports, QuarterTurnsAndFlipsComeBackToTheFirstVoxels) {
  EngineState& engine = engine_with_volume();
  const Volume before = *engine.volume;
  for (int32_t axis = 0; axis < 3; ++axis) {
    // Quarter turns move voxels without resampling, so four about any axis give back the exact
    // voxels.
    for (int i = 0; i < 4; ++i) ASSERT_EQ(vt_rotate90(axis, 1), 0) << result_text();
    EXPECT_EQ(engine.volume->voxels, before.voxels) << "axis " << axis;
  }
  ASSERT_EQ(vt_flip_z(), 0);
  EXPECT_NE(engine.volume->voxels, before.voxels);
  ASSERT_EQ(vt_flip_z(), 0);
  EXPECT_EQ(engine.volume->voxels, before.voxels);
  EXPECT_EQ(engine.volume->dims, before.dims);
}

TEST(VoiExports, SculptUndoAndRedoRestoreExactVoxels) {
  EngineState& engine = engine_with_volume();
  const Volume before = *engine.volume;
  ASSERT_EQ(sculpt(sculpt_record(false, {kLeftHalf}), 1), 0) << result_text();
  const Volume sculpted = *engine.volume;
  EXPECT_NE(sculpted.voxels, before.voxels);
  // Slot 11 turns to 1 once there is a sculpt to undo.
  EXPECT_EQ(result_numbers()[11], 1);

  ASSERT_EQ(vt_sculpt_undo(0), 0) << result_text();
  EXPECT_EQ(engine.volume->voxels, before.voxels);
  EXPECT_EQ(engine.volume->hu_min, before.hu_min);
  EXPECT_EQ(result_numbers()[11], 0);
  EXPECT_EQ(result_numbers()[12], 1);
  ASSERT_EQ(vt_sculpt_undo(1), 0) << result_text();
  EXPECT_EQ(engine.volume->voxels, sculpted.voxels);
  EXPECT_EQ(vt_sculpt_undo(1), -1);
  EXPECT_EQ(result_text(), "There is no sculpt to undo or redo.");

  // keep 0 drops the history and keeps none.
  ASSERT_EQ(sculpt(sculpt_record(true, {}), 0), 0) << result_text();
  // Invert with no outlines erases every voxel, so the grey maximum falls to -1024.
  EXPECT_EQ(result_numbers()[11], 0);
  EXPECT_EQ(result_numbers()[12], 0);
  EXPECT_EQ(engine.volume->hu_max, -1024);

  // Three numbers fall short of the 20-number head.
  EXPECT_EQ(sculpt({1, 2, 3}, 1), -1);
  EXPECT_EQ(result_text(), "The sculpt outline is malformed.");
  EXPECT_EQ(vt_sculpt(nullptr, -5, 1), -1);
  EXPECT_EQ(result_text(), "The sculpt outline is malformed.");
}

TEST(VoiExports, SculptHistoryNeverReachesAnotherVolume) {
  // A volume of the same size replacing the sculpted one must not take its undo.
  EngineState& engine = engine_with_volume();
  ASSERT_EQ(sculpt(sculpt_record(false, {kLeftHalf}), 1), 0);
  Volume same_size = *engine.volume;
  std::fill(same_size.voxels.begin(), same_size.voxels.end(), int16_t(5));
  engine.volume = same_size;
  ++engine.volume_id;  // as every new grid does
  // The undo succeeds, but the step's id no longer matches, so it moves to redo without touching
  // the voxels.
  ASSERT_EQ(vt_sculpt_undo(0), 0) << result_text();
  EXPECT_EQ(engine.volume->voxels, same_size.voxels);
}

}  // namespace
