// The volume edit exports: each edit on the engine state's volume, its summary, and what it drops.
#include "wasm/voi_exports.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "voi/voi.h"
#include "wasm/answer.h"
#include "wasm/state.h"

using namespace vt;

namespace {

// Reported by every export in this file that needs a volume and finds none.
constexpr const char* kNoVolume = "Open a CBCT first.";
constexpr const char* kUnknownMode = "unknown orientation mode";

// Which of the sculpt history and the orientation base an edit discards. edited() checks
// history_and_base together with each single choice, so it clears both, one, or neither.
enum class Drops { history_and_base, history, base, nothing };

// The volume summary of the current volume and history.
std::vector<double> summary(const EngineState& engine) {
  // Precondition: engine.volume holds a volume. Every caller has checked this before reaching
  // here.
  const Volume& v = *engine.volume;
  std::vector<double> numbers;
  // With 3 dims, 3 spacings, 3 origin values, 2 HU bounds, 2 history counts and three 3-value
  // axes, this makes 3+3+3+2+2+9 = 22 numbers.
  numbers.insert(numbers.end(), v.dims.begin(), v.dims.end());
  numbers.insert(numbers.end(), v.spacing.begin(), v.spacing.end());
  numbers.insert(numbers.end(), v.origin.begin(), v.origin.end());
  numbers.push_back(v.hu_min);
  numbers.push_back(v.hu_max);
  // Read after edited() has applied its drops, so an edit that drops the history reports 0 undo
  // and 0 redo steps.
  numbers.push_back(double(engine.sculpt_history.undo.size()));
  numbers.push_back(double(engine.sculpt_history.redo.size()));
  for (const auto& axis : v.axes) numbers.insert(numbers.end(), axis.begin(), axis.end());
  return numbers;
}

// The ending every successful edit shares: grid-tied state and what `drops` names dropped,
// the summary answered.
int32_t edited(EngineState& engine, Drops drops) {
  // The drops come before the summary so that its history counts reflect them.
  engine.forget_grid_data();
  if (drops == Drops::history_and_base || drops == Drops::history) engine.sculpt_history = {};
  if (drops == Drops::history_and_base || drops == Drops::base) engine.orientation_base.reset();
  return ok_f64(summary(engine));
}

// A new voxel grid in place of the volume.
int32_t replaced(EngineState& engine, Volume&& volume, Drops drops) {
  // The old volume is destroyed before the new one is moved in.
  engine.volume.reset();
  engine.volume = std::move(volume);
  // volume_id changes with each new grid. sculpt() and step() are given it along with the history.
  ++engine.volume_id;
  return edited(engine, drops);
}

// The turn in a base slot (modes 1 and 2): from the base when there is one, which the
// identity gives back; otherwise from the volume, which becomes the base.
int32_t turn_from_base(EngineState& engine, const std::array<double, 9>& rotation) {
  // The identity restores the kept base without resampling. With no base there is nothing to
  // restore, but the history is still dropped and the summary is still answered.
  if (is_identity(rotation)) {
    if (!engine.orientation_base) return edited(engine, Drops::history);
    // The base is moved out and the optional is then emptied, because a moved-from optional would
    // still count as holding a base.
    Volume base = std::move(*engine.orientation_base);
    engine.orientation_base.reset();
    return replaced(engine, std::move(base), Drops::history);
  }
  // Each turn is taken from the base when one exists, so turns do not compound. For example, 10°
  // then 15° gives the base turned by 15°, not by 25°.
  const Volume& source = engine.orientation_base ? *engine.orientation_base : *engine.volume;
  auto turn = turned(source, rotation);
  if (!turn) return fail(turn.error());
  // The volume becomes the base only after the turn has succeeded, so a failed turn leaves both
  // untouched.
  if (!engine.orientation_base) engine.orientation_base = std::move(*engine.volume);
  return replaced(engine, std::move(*turn), Drops::history);
}

}  // namespace

VT_EXPORT int32_t vt_crop(int32_t x0, int32_t y0, int32_t z0, int32_t x1, int32_t y1, int32_t z1) {
  EngineState& engine = state();
  if (!engine.volume) return fail(kNoVolume);
  // Negative indices wrap when cast. For example, -1 becomes 4294967295, which the crop clamps to
  // the volume's far edge.
  crop(*engine.volume, {uint32_t(x0), uint32_t(y0), uint32_t(z0)}, {uint32_t(x1), uint32_t(y1), uint32_t(z1)});
  // crop() and flip_z() work in place, so the id is bumped here instead of through replaced().
  ++engine.volume_id;
  return edited(engine, Drops::history_and_base);
}

VT_EXPORT int32_t vt_flip_z() {
  EngineState& engine = state();
  if (!engine.volume) return fail(kNoVolume);
  flip_z(*engine.volume);
  ++engine.volume_id;
  return edited(engine, Drops::history_and_base);
}

VT_EXPORT int32_t vt_rotate90(int32_t axis, int32_t plus) {
  EngineState& engine = state();
  if (!engine.volume) return fail(kNoVolume);
  // A negative axis wraps to a large unsigned value, which quarter_turned rejects.
  auto turn = quarter_turned(*engine.volume, uint32_t(axis), plus != 0);
  if (!turn) return fail(turn.error());
  return replaced(engine, std::move(*turn), Drops::history_and_base);
}

VT_EXPORT int32_t vt_orient(const double* rotation, int32_t mode) {
  EngineState& engine = state();
  if (!engine.volume) return fail(kNoVolume);
  if (rotation == nullptr) return fail(kNotEnoughMemory);
  if (mode < 0 || mode > 2) return fail(kUnknownMode);
  std::array<double, 9> matrix;
  // Exactly 9 doubles are read, so the caller must supply all 9.
  std::copy(rotation, rotation + 9, matrix.begin());
  // Modes 0 and 2 discard any base. For mode 2, turn_from_base then finds no base and turns the
  // current volume, which becomes the new base.
  if (mode != 1) engine.orientation_base.reset();
  if (mode != 0) return turn_from_base(engine, matrix);
  auto turn = turned(*engine.volume, matrix);
  if (!turn) return fail(turn.error());
  // Only the history is named here, since the base was already dropped above.
  return replaced(engine, std::move(*turn), Drops::history);
}

VT_EXPORT int32_t vt_sculpt(const double* record, int32_t count, int32_t keep) {
  EngineState& engine = state();
  if (!engine.volume) return fail(kNoVolume);
  // A null record with count 0 passes; parse_sculpt then receives an empty span.
  if (count < 0 || (record == nullptr && count > 0)) return fail(kSculptMalformed);
  auto view = parse_sculpt({record, std::size_t(count)});
  if (!view) return fail(view.error());
  // With keep 0, the history is emptied and sculpt() gets no history pointer.
  if (keep == 0) engine.sculpt_history = {};
  auto erased = sculpt(*engine.volume, *view, keep != 0 ? &engine.sculpt_history : nullptr, engine.volume_id);
  if (!erased) return fail(erased.error());
  // The history is kept, because the sculpt may have just added a step to it.
  return edited(engine, Drops::base);
}

VT_EXPORT int32_t vt_sculpt_undo(int32_t redo) {
  EngineState& engine = state();
  if (!engine.volume) return fail(kNoVolume);
  // step() changes both the volume and the history. Drops::nothing keeps the history, so the
  // summary reports its new counts.
  auto taken = step(engine.sculpt_history, *engine.volume, redo != 0, engine.volume_id);
  if (!taken) return fail(taken.error());
  return edited(engine, Drops::nothing);
}

// Needs no volume and answers nothing.
VT_EXPORT void vt_sculpt_forget() {
  EngineState& engine = state();
  engine.sculpt_history = {};
  engine.orientation_base.reset();
}
