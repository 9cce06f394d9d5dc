// Segmentation from the local network's label map: the jaw objects from label values (the
// mandible with its canal, the maxilla up to 30 mm above the bite plane) and the teeth separated
// and numbered by the tooth finder along the arches traced in the map.
#include "arch/classes.h"
#include "segment/masks.h"

namespace vt {

namespace {

using namespace segment_masks;

constexpr double kMaxillaReach = 30;  // mm above the bite plane; the skull above is left out

// Objects 3 and 4: upper bone 0 to 30 mm above the bite plane, and that or the upper teeth.
std::vector<SegmentObject> upper_objects(const Volume& volume, std::span<const uint8_t> labels,
                                         const std::optional<Plane>& bite) {
  std::vector<SegmentObject> out;
  const VoxelBox whole = VoxelBox::whole(volume);
  if (bite) {
    const HeightMap height = HeightMap::of(volume, *bite);
    auto maxilla = [&](uint32_t x, uint32_t y, uint32_t z) {
      if (labels[volume.index(x, y, z)] != 1) return false;
      const double h = height.at(x, y, z);
      return h >= 0 && h <= kMaxillaReach;
    };
    out.push_back({3, surface_of(volume, maxilla, whole)});
    out.push_back({4, surface_of(volume, [&](uint32_t x, uint32_t y, uint32_t z) {
                     return maxilla(x, y, z) || labels[volume.index(x, y, z)] == 3;
                   }, whole)});
  } else {
    out.push_back(object_of_values(volume, labels, 4, values_of({3})));
  }
  return out;
}

}  // namespace

std::vector<SegmentObject> segment_from_labels(const Volume& volume, std::span<const uint8_t> labels) {
  if (labels.size() != volume.voxel_count()) return {};
  const auto geometry = label_geometry(volume, labels);
  const std::optional<Plane> bite = geometry ? std::optional<Plane>(geometry->bite) : std::nullopt;
  auto tooth_class = [&](uint32_t x, uint32_t y, uint32_t z) { return int(labels[volume.index(x, y, z)]); };
  return run_tasks({
      // The mandible keeps its canal inside: no tunnel through the bone.
      [&] { return std::vector<SegmentObject>{object_of_values(volume, labels, 1, values_of({2, 5}))}; },
      [&] { return std::vector<SegmentObject>{object_of_values(volume, labels, 2, values_of({2, 4, 5}))}; },
      [&] { return upper_objects(volume, labels, bite); },
      [&] {
        if (!geometry) return std::vector<SegmentObject>{};
        const auto record = find_teeth(volume, *geometry, labels);
        return record ? tooth_objects(volume, *record, tooth_class) : std::vector<SegmentObject>{};
      },
  });
}

}  // namespace vt
