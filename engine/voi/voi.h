// Volume edits: setting up the volume of interest before planning. Trimming to a box,
// flipping the slices, quarter turns, a free turn resampled onto a turned grid, and
// sculpting (erasing what lies inside or outside outlines drawn over the 3D view) with its
// undo and redo history. Every edit changes a `Volume` (volume/volume.h) and keeps its grey
// range (huMin, huMax) current; none of them knows about the engine state.
//
// - `crop`: in place, the box's rows moved to the front of the voxel array. No resampling.
// - `flip_z`: in place, mirrored along the grid axis closest to patient z. No resampling.
// - `quarter_turned`: one new voxel array, the content turned by 90° about a patient axis.
// - `turned`: the free turn; every new voxel sampled trilinearly from the old grid, slices in
//   parallel on the pool (results never depend on the thread count).
// - `parse_sculpt`, `sculpt`: the outlines of one sculpt and the erasing itself; with a
//   `History` the erased voxels are kept as a bit mask and their old values, so that `step`
//   can undo and redo the sculpt exactly.
//
// Failures are `Outcome` messages for the clinician, quoted in the constants below; every
// large allocation is tried before it is made, so running out of memory is a message too.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/error.h"
#include "volume/volume.h"

namespace vt {

inline constexpr const char* kUnknownAxis = "unknown axis";
inline constexpr const char* kNotRotation = "The new orientation isn't a rotation.";
inline constexpr const char* kTurnTooLarge = "Not enough memory to turn the volume; trim it first.";
inline constexpr const char* kSculptMalformed = "The sculpt outline is malformed.";
inline constexpr const char* kNoSculptRoom =
    "not enough memory to keep this sculpt's undo; trim the volume first";
inline constexpr const char* kNothingToUndo = "There is no sculpt to undo or redo.";
inline constexpr const char* kNotEnoughMemory = "Not enough memory.";

// The grey value erased and outside voxels take.
inline constexpr int16_t kErased = -1024;

// The grid axis (0, 1, 2) whose direction has the largest absolute component along patient
// axis `patient` (0 x, 1 y, 2 z); ties go to the later grid axis.
unsigned grid_axis_along(const Volume& volume, unsigned patient);

// Trims to the inclusive voxel box min…max. Per axis hi = min(max, n - 1), lo = min(min, hi):
// a min beyond max gives one voxel at max. The origin moves to the box's first voxel. The
// array is shortened (and its spare room given back when a fitting array can be had).
void crop(Volume& volume, const std::array<uint32_t, 3>& min, const std::array<uint32_t, 3>& max);

// Mirrors the content along the grid axis closest to patient z; geometry unchanged.
void flip_z(Volume& volume);

// The volume turned by a quarter turn about patient axis `axis` (0, 1, 2), `plus` the
// positive sense: the two other grid axes swap their counts and spacings, the box centre
// stays. Fails with kUnknownAxis (axis above 2) or kTurnTooLarge (no memory for the array).
Outcome<Volume> quarter_turned(const Volume& volume, unsigned axis, bool plus);

// Whether the 3 x 3 matrix (row by row) is the identity within 1e-12 in every entry.
bool is_identity(const std::array<double, 9>& matrix);

// The volume turned by `rotation` (3 x 3, row by row) onto a grid whose axes are the old
// axes turned (axis a becomes rotationᵀ a), large enough to hold the whole old box, centred
// where it was. Fails with kNotRotation (not orthonormal within 1e-6, or a reflection) or
// kTurnTooLarge (more than 2^32 - 1 voxels, or no memory for them). Costs one trilinear
// sample per new voxel.
Outcome<Volume> turned(const Volume& volume, const std::array<double, 9>& rotation);

// One sculpt as drawn over the 3D view.
struct SculptView {
  std::array<double, 16> view_projection{};  // 4 x 4, column by column
  uint32_t width = 0, height = 0;           // view size in pixels
  bool invert = false;                       // erase outside the outlines instead of inside
  std::vector<std::vector<std::array<double, 2>>> outlines;  // pixels, y downward
};

// Reads a sculpt record: the matrix, width, height, invert, the outline count N, N point
// counts, then all points as (x, y). Fails with kSculptMalformed unless every number is
// finite, width and height lie in 1…8192 and the counts use the numbers up exactly.
Outcome<SculptView> parse_sculpt(std::span<const double> record);

// The view's pixels covered by the outlines (row by row, 1 = covered): each outline filled
// by its crossings with the pixel rows' centre lines, outlines of fewer than three points
// ignored, the fills united.
std::vector<uint8_t> outline_mask(const SculptView& view);

// One sculpt that can be taken back: which voxels it erased (bit i of word w is voxel
// 64 w + i) and their values before, in increasing voxel order.
struct SculptStep {
  std::vector<uint64_t> mask;
  std::vector<int16_t> values;
  std::size_t voxel_count = 0;  // of the volume the step was made on
  uint64_t volume_id = 0;       // identity of that volume, given by the caller
  std::size_t bytes() const { return 8 * mask.size() + 2 * values.size(); }
};

// Undo and redo steps of sculpting, within a byte budget.
struct History {
  static constexpr std::size_t kBudget = 1073741824;
  std::vector<SculptStep> undo, redo;
  std::size_t budget = kBudget;

  std::size_t bytes() const;
  // Drops all redo steps if there are any, else the oldest undo step; false when empty.
  bool drop_oldest();
  // Drops (as drop_oldest) while the steps and `step_bytes` more exceed the budget.
  void make_room(std::size_t step_bytes);
};

// Erases (sets to kErased) every voxel that projects into the view onto a covered pixel
// (outside the outlines with invert), or with invert set outside the view or behind it; the
// grey range follows. With `history` a step is kept for the sculpt (made room for within the
// budget, redo steps dropped); without, nothing is kept. Answers the number of voxels erased.
// Fails with kNoSculptRoom when the step cannot be held even with the history emptied, or
// kNotEnoughMemory when the view's pixel mask cannot; the volume is then unchanged.
Outcome<std::size_t> sculpt(Volume& volume, const SculptView& view, History* history,
                            uint64_t volume_id);

// Takes back (redo false) or repeats (redo true) the last sculpt and moves its step to the
// other list. A step made on another volume (`volume_id` or voxel count differ) is moved
// without being applied. Fails with kNothingToUndo when that list is empty.
Outcome<bool> step(History& history, Volume& volume, bool redo, uint64_t volume_id);

}  // namespace vt
