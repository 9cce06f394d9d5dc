// Masks over label values, heights above a plane per voxel, the teeth of a record as surfaces.
#include "segment/masks.h"

#include "arch/classes.h"
#include "arch/geometry.h"
#include "segment/arch_frame.h"
#include "base/pool.h"

namespace vt::segment_masks {

HeightMap HeightMap::of(const Volume& volume, const Plane& plane) {
  HeightMap map;
  // The plane height of voxel (0, 0, 0).
  map.origin = plane.height(arch::world_of(volume, 0, 0, 0));
  for (int a = 0; a < 3; ++a) {
    double h = 0;
    // Height change per index step along axis a: the plane normal dotted with the axis direction
    // scaled by that axis's spacing.
    for (int c = 0; c < 3; ++c) h += plane.normal[c] * volume.axes[a][c] * volume.spacing[a];
    map.step[a] = h;
  }
  return map;
}

Values values_of(std::initializer_list<int> list) {
  Values values{};
  // Each listed value is set to true; all others stay false.
  for (int v : list) values[std::size_t(v)] = true;
  return values;
}

void add_tooth_numbers(Values& values, bool upper) {
  // Quadrants 1 and 2 belong to the upper jaw, 3 and 4 to the lower. For example, quadrant 2,
  // position 3 gives 23.
  for (int q : upper ? std::array<int, 2>{1, 2} : std::array<int, 2>{3, 4})
    for (int p = 1; p <= 8; ++p) values[std::size_t(10 * q + p)] = true;
}

std::optional<ArchGeometry> label_geometry(const Volume& volume, std::span<const uint8_t> labels) {
  const Classes classes = Classes::of(volume, labels);
  const auto bite = classes.bite();
  // Without a bite plane, neither arches nor fronts are produced.
  if (!bite) return std::nullopt;
  const JawArches arches = curves_of(classes, volume, labels);
  std::vector<Vec3> upper_bone;
  for (const auto& p : classes.upper_bone)
    if (const double h = bite->height(p); h >= 0 && h <= 30) upper_bone.push_back(p);
  // Both dentitions share the midline; together they stay symmetric when a few teeth are missing.
  std::vector<Vec3> all_teeth = classes.upper_teeth;
  all_teeth.insert(all_teeth.end(), classes.lower_teeth.begin(), classes.lower_teeth.end());
  const auto teeth_front = teeth::front_of(all_teeth, *bite);
  // Both fronts take the combined teeth front when one exists. Otherwise the lower front falls
  // back to the mandible's front and the upper front to that of the filtered upper bone.
  ArchGeometry geometry{*bite, {}, {}, teeth_front ? teeth_front : teeth::front_of(classes.mandible, *bite),
                        teeth_front ? teeth_front : teeth::front_of(upper_bone, *bite)};
  // The dentition's own curve where the map shows teeth, else the jaw bone's.
  auto curve = [&](const std::vector<Vec3>& teeth, const std::optional<Arch>& jaw) -> std::optional<std::vector<Vec3>> {
    // A curve fitted through the teeth takes precedence over the jaw's curve.
    if (auto through = teeth_arch(teeth, bite->point, bite->normal)) return through->points;
    if (jaw) return jaw->points;
    return std::nullopt;
  };
  geometry.lower_arch = curve(classes.lower_teeth, arches.mandible);
  geometry.upper_arch = curve(classes.upper_teeth, arches.maxilla);
  return geometry;
}

SegmentObject object_of_values(const Volume& volume, std::span<const uint8_t> labels, uint32_t id,
                               const Values& values) {
  // The mask reads the voxel's label byte and looks it up in values.
  const VoxelMask mask = [&](uint32_t x, uint32_t y, uint32_t z) { return values[labels[volume.index(x, y, z)]]; };
  return {id, surface_of(volume, mask, VoxelBox::whole(volume))};
}

std::vector<SegmentObject> tooth_objects(const Volume& volume, const TeethRecord& record,
                                         const std::function<int(uint32_t, uint32_t, uint32_t)>& tooth_class) {
  const auto boxes = record.boxes(volume);
  auto meshes = parallel_map<Mesh>(record.fdi.size(), [&](std::size_t t) {
    // FDI numbers below 30 are quadrants 1 and 2, the upper jaw, which is class 3; the rest are
    // lower teeth, class 4.
    const int wanted = record.fdi[t] < 30 ? 3 : 4;
    // Record labels are the tooth's index plus 1, with 0 meaning no tooth.
    const uint16_t label = uint16_t(t + 1);
    const VoxelMask mask = [&](uint32_t x, uint32_t y, uint32_t z) {
      // A voxel belongs to the tooth when its cell carries this tooth's label and the voxel is of
      // the jaw's class.
      return record.label_at(x, y, z) == label && tooth_class(x, y, z) == wanted;
    };
    return surface_of(volume, mask, boxes[t]);
  });
  std::vector<SegmentObject> out;
  for (std::size_t t = 0; t < meshes.size(); ++t)
    if (!meshes[t].empty()) out.push_back({record.fdi[t], std::move(meshes[t])});
  return out;
}

std::vector<SegmentObject> run_tasks(const std::vector<std::function<std::vector<SegmentObject>()>>& tasks) {
  // Results are indexed by task, so the concatenation below keeps task order.
  auto results = parallel_map<std::vector<SegmentObject>>(tasks.size(), [&](std::size_t t) { return tasks[t](); });
  std::vector<SegmentObject> out;
  for (auto& list : results)
    for (auto& object : list)
      if (!object.mesh.empty()) out.push_back(std::move(object));
  return out;
}

}  // namespace vt::segment_masks
