// Helpers the segmentation routes share: heights above a plane as a linear function of the voxel
// index, the objects' masks over label values, and the surfaces of the teeth of a record.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "segment/segment.h"

namespace vt::segment_masks {

// A plane's height of voxel (x, y, z), computed as origin + step . (x, y, z).
struct HeightMap {
  double origin = 0;
  std::array<double, 3> step{0, 0, 0};
  static HeightMap of(const Volume& volume, const Plane& plane);
  double at(uint32_t x, uint32_t y, uint32_t z) const {
    return origin + step[0] * x + step[1] * y + step[2] * z;
  }
};

// A predicate on label values: which of the 256 values belong to an object.
using Values = std::array<bool, 256>;
Values values_of(std::initializer_list<int> list);
// Adds the tooth numbers of one jaw (11-18 and 21-28, or 31-38 and 41-48).
void add_tooth_numbers(Values& values, bool upper);

// One object from the voxels whose label is among `values`, over the whole scan.
SegmentObject object_of_values(const Volume& volume, std::span<const uint8_t> labels, uint32_t id,
                               const Values& values);

// The surfaces of a record's teeth, in the record's order: each tooth's voxels of its class
// (3 upper, 4 lower, as `tooth_class` tells) within its cells; empty surfaces are left out.
std::vector<SegmentObject> tooth_objects(const Volume& volume, const TeethRecord& record,
                                         const std::function<int(uint32_t, uint32_t, uint32_t)>& tooth_class);

// The bite plane, arch curves and jaw fronts a label map shows; none without a bite plane. Each
// jaw's arch follows its teeth where the map shows them (its bone otherwise); the front is that of
// both dentitions together (of each jaw's bone when the map shows almost no teeth).
std::optional<ArchGeometry> label_geometry(const Volume& volume, std::span<const uint8_t> labels);

// Reverses every triangle when the mesh's signed volume is negative; recomputes the normals.
void wind_outwards(Mesh& mesh);

// Runs each task, in parallel where the pool allows, and concatenates their objects in task order.
std::vector<SegmentObject> run_tasks(const std::vector<std::function<std::vector<SegmentObject>()>>& tasks);

}  // namespace vt::segment_masks
