// History: the sculpt steps kept for undo and redo within their byte budget, and `step`,
// which takes a sculpt back or repeats it.
#include "volume/assemble.h"
#include "voi/voi.h"

namespace vt {

// Sums both stacks; this total is what make_room compares with `budget`.
std::size_t History::bytes() const {
  std::size_t total = 0;
  for (const auto& s : undo) total += s.bytes();
  for (const auto& s : redo) total += s.bytes();
  return total;
}

// The whole redo stack goes first, in one call, before any undo step. Then undo steps go from the
// front, the oldest first. False once both stacks are empty, which ends the callers' loops.
bool History::drop_oldest() {
  if (!redo.empty()) {
    redo.clear();
    return true;
  }
  if (undo.empty()) return false;
  undo.erase(undo.begin());
  return true;
}

// Drops steps until the kept steps plus the new one fit the budget, or nothing is left to drop. A
// step larger than the whole budget still leaves the total over it.
void History::make_room(std::size_t step_bytes) {
  while (bytes() + step_bytes > budget && drop_oldest()) {
  }
}

// The top step moves to the other stack even when it does not apply, so the undo and redo stacks
// stay in step. The result says whether any voxel changed.
Outcome<bool> step(History& history, Volume& volume, bool redo, uint64_t volume_id) {
  auto& from = redo ? history.redo : history.undo;
  auto& to = redo ? history.undo : history.redo;
  if (from.empty()) return kNothingToUndo;
  SculptStep taken = std::move(from.back());
  from.pop_back();
  // A step applies only to the volume it was made on, with the same id and the same voxel count. A
  // new grid gets a new id, so an old step never writes into it.
  const bool applies = taken.volume_id == volume_id && taken.voxel_count == volume.voxel_count();
  if (applies) {
    std::size_t next_value = 0;
    // `bits &= bits - 1` clears the lowest set bit, and ctz gives its place. For w = 1 and bits
    // 0b1010 the voxels are 65 and 67. The values are taken in increasing voxel order, the order
    // sculpt stored them in.
    for (std::size_t w = 0; w < taken.mask.size(); ++w)
      for (uint64_t bits = taken.mask[w]; bits != 0; bits &= bits - 1) {
        const std::size_t voxel = 64 * w + std::size_t(__builtin_ctzll(bits));
        volume.voxels[voxel] = redo ? kErased : taken.values[next_value++];
      }
    // Erasing or restoring voxels can change the grey minimum and maximum.
    update_grey_range(volume);
  }
  to.push_back(std::move(taken));
  return applies;
}

}  // namespace vt
