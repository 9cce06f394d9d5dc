// The geometry of an AI label map: class point sets, the bite plane between the dentitions,
// the chin, and the mandible and maxilla arches traced in the map.
#pragma once

#include <span>
#include <utility>

#include "arch/arch.h"

namespace vt {

// World positions of every second voxel per axis, sorted by class: upper jaw bone (1, 6),
// mandible (2), upper teeth (3, FDI 11-28), lower teeth (4, FDI 31-48).
struct Classes {
  std::vector<Vec3> upper_bone, mandible, upper_teeth, lower_teeth;

  static Classes of(const Volume& volume, std::span<const uint8_t> labels);
  std::optional<Plane> bite() const;    // the plane between the dentitions, normal towards the head
  std::optional<Vec3> chin() const;     // of the mandible points near their middle x
};

// The label class at a world point (nearest voxel): 0 outside; 6 reads as 1, upper tooth
// numbers as 3 and lower ones as 4.
int label_class_at(const Volume& volume, std::span<const uint8_t> labels, const Vec3& x);

// The front of each jaw seen along the frame's e2 (towards the back): the centroid of the mandible
// points within 10 mm of its frontmost, and the same for the upper bone 0 ... 30 mm above the plane.
struct JawFronts {
  std::optional<Vec3> mandible, maxilla;
};
JawFronts fronts(const Classes& classes, const Plane& plane);

// The half-open voxel box {x low, x high, y low, y high, z low, z high} around the jaws of a label
// map, grown by `margin` mm; none unless the map shows a mandible reaching 30 mm to both sides of
// its chin, a bite plane, both rami above it and (when there is upper bone) upper bone near it.
std::optional<std::array<uint32_t, 6>> jaw_box(const Volume& volume, std::span<const uint8_t> labels, double margin);

struct JawArches {
  std::optional<Arch> mandible, maxilla;
};

// Both arches traced in the label map, each with confidence 1 and the AI flag.
JawArches curves_of(const Classes& classes, const Volume& volume, std::span<const uint8_t> labels);
JawArches curves_from_labels(const Volume& volume, std::span<const uint8_t> labels);

}  // namespace vt
