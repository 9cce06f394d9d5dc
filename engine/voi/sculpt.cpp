// sculpt: erasing the voxels that outlines drawn over the 3D view select, keeping a step
// (bit mask and old values) to take the sculpt back.
#include <cmath>

#include "dicom/memory.h"
#include "volume/assemble.h"
#include "voi/voi.h"

namespace vt {

namespace {

using Clip = std::array<double, 4>;

// The view-projection matrix (column by column) applied to a patient position.
Clip project(const std::array<double, 16>& m, const Vec3& p) {
  Clip clip{};
  for (int r = 0; r < 4; ++r) clip[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
  return clip;
}

// The same matrix applied to a patient step (no translation).
Clip project_step(const std::array<double, 16>& m, const Vec3& d) {
  Clip clip{};
  for (int r = 0; r < 4; ++r) clip[r] = m[r] * d[0] + m[4 + r] * d[1] + m[8 + r] * d[2];
  return clip;
}

// Whether a voxel whose clip coordinates are `clip` is erased.
struct Selection {
  const SculptView& view;
  const std::vector<uint8_t>& mask;

  bool erases(const Clip& clip) const {
    if (!(clip[3] > 1e-9)) return view.invert;
    const double column = (clip[0] / clip[3] + 1) / 2 * view.width;
    const double row = (1 - clip[1] / clip[3]) / 2 * view.height;
    if (!(column >= 0 && column < view.width && row >= 0 && row < view.height)) return view.invert;
    const bool covered = mask[std::size_t(row) * view.width + std::size_t(column)] != 0;
    return covered != view.invert;
  }
};

// Calls erase(index) for every voxel the selection erases, in increasing index order.
template <class Erase>
void visit_selected(const Volume& volume, const Selection& selection, Erase&& erase) {
  const auto& m = selection.view.view_projection;
  std::array<Clip, 3> step{};
  for (int a = 0; a < 3; ++a) {
    const Vec3& axis = volume.axes[a];
    const double s = volume.spacing[a];
    step[a] = project_step(m, {axis[0] * s, axis[1] * s, axis[2] * s});
  }
  const Clip first = project(m, volume.origin);
  std::size_t index = 0;
  for (uint32_t z = 0; z < volume.dims[2]; ++z)
    for (uint32_t y = 0; y < volume.dims[1]; ++y)
      for (uint32_t x = 0; x < volume.dims[0]; ++x, ++index) {
        Clip clip;
        for (int r = 0; r < 4; ++r) clip[r] = first[r] + x * step[0][r] + y * step[1][r] + z * step[2][r];
        if (selection.erases(clip)) erase(index);
      }
}

// Drops history steps until `bytes` can be allocated; false when it cannot be even then.
bool room_for(History& history, std::size_t bytes) {
  while (!memory_for(bytes))
    if (!history.drop_oldest()) return false;
  return true;
}

// Erases the selection into a new history step.
Outcome<std::size_t> sculpt_with_history(Volume& volume, const Selection& selection, History& history,
                                         uint64_t volume_id) {
  SculptStep made;
  made.voxel_count = volume.voxel_count();
  made.volume_id = volume_id;
  const std::size_t words = (made.voxel_count + 63) / 64;
  history.make_room(8 * words);
  if (!room_for(history, 8 * words)) return kNoSculptRoom;
  made.mask.resize(words, 0);
  std::size_t erased = 0;
  visit_selected(volume, selection, [&](std::size_t i) {
    made.mask[i / 64] |= uint64_t(1) << (i % 64);
    ++erased;
  });
  history.make_room(8 * words + 2 * erased);
  if (!room_for(history, 2 * erased)) return kNoSculptRoom;
  made.values.reserve(erased);
  for (std::size_t w = 0; w < words; ++w)
    for (uint64_t bits = made.mask[w]; bits != 0; bits &= bits - 1) {
      const std::size_t voxel = 64 * w + std::size_t(__builtin_ctzll(bits));
      made.values.push_back(volume.voxels[voxel]);
      volume.voxels[voxel] = kErased;
    }
  history.redo.clear();
  history.undo.push_back(std::move(made));
  return erased;
}

}  // namespace

Outcome<std::size_t> sculpt(Volume& volume, const SculptView& view, History* history, uint64_t volume_id) {
  if (!memory_for(std::size_t(view.width) * view.height)) return kNotEnoughMemory;
  const std::vector<uint8_t> mask = outline_mask(view);
  const Selection selection{view, mask};
  Outcome<std::size_t> erased = std::size_t(0);
  if (history) {
    erased = sculpt_with_history(volume, selection, *history, volume_id);
  } else {
    visit_selected(volume, selection, [&](std::size_t i) {
      volume.voxels[i] = kErased;
      ++*erased;
    });
  }
  if (erased) update_grey_range(volume);
  return erased;
}

}  // namespace vt
