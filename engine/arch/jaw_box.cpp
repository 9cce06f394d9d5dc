// The crop box around the jaws of a label map, for the AI's fine pass.
#include <algorithm>
#include <cmath>

#include "arch/classes.h"
#include "arch/geometry.h"
#include "base/pool.h"

namespace vt {

namespace {

constexpr double kSideReach = 30;   // mm the mandible reaches to each side of the chin
constexpr double kRamusSide = 20;   // mm from the chin where a ramus is looked for
constexpr double kRamusHeight = 10; // mm above the bite plane
constexpr double kUpperReach = 30;  // mm of upper bone kept above the bite plane

// Negative dx is the right side. Reach to 30 mm is tested on all mandible points, but rami only on
// points at least 10 mm above the bite plane. Absent upper bone passes; when present, at least one
// point must lie 0 to 30 mm above the plane.
bool jaws_complete(const Classes& classes, const Vec3& chin, const Plane& bite) {
  bool right = false, left = false, reach_right = false, reach_left = false;
  for (const auto& p : classes.mandible) {
    const double dx = p[0] - chin[0];
    reach_right |= dx <= -kSideReach;
    reach_left |= dx >= kSideReach;
    if (bite.height(p) >= kRamusHeight) right |= dx <= -kRamusSide, left |= dx >= kRamusSide;
  }
  if (!(reach_right && reach_left && right && left)) return false;
  if (classes.upper_bone.empty()) return true;
  return std::any_of(classes.upper_bone.begin(), classes.upper_bone.end(), [&](const Vec3& p) {
    const double h = bite.height(p);
    return h >= 0 && h <= kUpperReach;
  });
}

// Starting low at UINT32_MAX marks an empty extent, and merging with an empty one leaves the other
// unchanged.
struct Extent {
  std::array<uint32_t, 3> low{UINT32_MAX, UINT32_MAX, UINT32_MAX}, high{0, 0, 0};  // high: one past
  void add(uint32_t i, uint32_t j, uint32_t k) {
    const std::array<uint32_t, 3> at{i, j, k};
    for (int a = 0; a < 3; ++a) low[a] = std::min(low[a], at[a]), high[a] = std::max(high[a], at[a] + 1);
  }
  void add(const Extent& other) {
    for (int a = 0; a < 3; ++a) low[a] = std::min(low[a], other.low[a]), high[a] = std::max(high[a], other.high[a]);
  }
  bool empty() const { return low[0] == UINT32_MAX; }
};

Extent slice_extent(const Volume& volume, std::span<const uint8_t> labels, const Plane& bite, uint32_t k) {
  Extent extent;
  for (uint32_t j = 0; j < volume.dims[1]; ++j)
    for (uint32_t i = 0; i < volume.dims[0]; ++i) {
      const uint8_t value = labels[volume.index(i, j, k)];
      // Labels 2 to 5 count wherever they lie, label 1 only from 0 to 30 mm above the bite plane,
      // and every other value never.
      bool jaw = value >= 2 && value <= 5;
      if (value == 1) {
        const double h = bite.height(arch::world_of(volume, i, j, k));
        jaw = h >= 0 && h <= kUpperReach;
      }
      if (jaw) extent.add(i, j, k);
    }
  return extent;
}

}  // namespace

std::optional<std::array<uint32_t, 6>> jaw_box(const Volume& volume, std::span<const uint8_t> labels, double margin) {
  // A label map whose size does not match the volume gives none before any voxel is read.
  if (labels.size() != volume.voxel_count()) return std::nullopt;
  const Classes classes = Classes::of(volume, labels);
  const auto chin = classes.chin();
  if (!chin) return std::nullopt;
  const auto bite = classes.bite();
  if (!bite || !jaws_complete(classes, *chin, *bite)) return std::nullopt;
  // Each slice's extent is found on its own and the extents are merged afterwards, so workers
  // share no state.
  const auto slices = parallel_map<Extent>(volume.dims[2], [&](std::size_t k) {
    return slice_extent(volume, labels, *bite, uint32_t(k));
  });
  Extent whole;
  for (const auto& extent : slices) whole.add(extent);
  if (whole.empty()) return std::nullopt;
  std::array<uint32_t, 6> box{};
  for (int a = 0; a < 3; ++a) {
    // The margin is rounded up per axis: 5 mm at 0.3 mm spacing gives 17 voxels. Lows clamp at 0
    // without underflow, and highs are summed in 64 bits and then clamped to the dimension.
    const auto grow = uint32_t(std::ceil(margin / volume.spacing[a]));
    box[2 * a] = whole.low[a] > grow ? whole.low[a] - grow : 0;
    box[2 * a + 1] = uint32_t(std::min<uint64_t>(uint64_t(whole.high[a]) + grow, volume.dims[a]));
  }
  return box;
}

}  // namespace vt
