// The bite-plane frame the tooth finder works in: heights along the plane's normal, points
// dropped onto the plane as (u, v), and positions along each jaw's arch curve.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "segment/segment.h"

namespace vt::teeth {

using Point2 = std::array<double, 2>;

// A jaw's arch curve dropped onto the bite plane, running towards the patient's left.
struct ArchLine {
  std::vector<Point2> points;
  std::vector<double> length;  // cumulative, from the first point
  double midline = 0;          // arch position of the jaw's front point

  // The line through the arch curve's points: a centripetal Catmull-Rom spline sampled every
  // 0.5 mm or closer, as the panoramic view draws the curve.
  static std::optional<ArchLine> through(std::vector<Point2> points);
  // The arch position of a point's nearest place on the line, and its squared distance.
  std::pair<double, double> locate(const Point2& p) const;
};

// The front of a jaw from its points: the centroid of the points within 10 mm of the frontmost
// along the jaw's axis of symmetry (the principal axis of the points dropped onto the plane that
// lies nearer the patient's front-back direction), so a head turned in the scanner keeps its
// midline. None for fewer than 100 points.
std::optional<Vec3> front_of(std::span<const Vec3> points, const Plane& plane);

struct ArchFrame {
  Vec3 point, normal, u, v;
  std::optional<ArchLine> lower, upper;

  // From the geometry; a jaw without an arch curve has no line.
  static ArchFrame of(const ArchGeometry& geometry);
  double height(const Vec3& p) const;
  Point2 drop(const Vec3& p) const;  // (u, v) of the point dropped onto the plane
  const std::optional<ArchLine>& line(bool upper_jaw) const { return upper_jaw ? upper : lower; }
};

// Which voxels hold teeth, for the tooth finder: the label classes 3 and 4, or grey values
// above each jaw's tooth threshold near the arch.
struct ToothVoxels {
  std::span<const uint8_t> labels;                 // the label map, or empty
  std::array<std::optional<int16_t>, 2> threshold;  // lower, upper: grey-value route only
  std::vector<uint8_t> area;                       // the arch area's squares (grey route)
  std::array<long, 2> area_low{0, 0};
  std::array<long, 2> area_size{0, 0};
  std::array<double, 3> height_step{0, 0, 0};      // height per voxel step along x, y, z
  double height_origin = 0;                        // height of voxel (0, 0, 0)
  std::array<std::array<double, 3>, 2> drop_step{};  // (u, v) per voxel step
  std::array<double, 2> drop_origin{0, 0};
  VoxelBox search;                                 // where tooth voxels can lie

  // 0 none, 3 upper tooth, 4 lower tooth.
  int at(const Volume& volume, uint32_t x, uint32_t y, uint32_t z) const;
  bool in_area(double u, double v) const;
};

// The tooth voxels of a scan: from the label map when given, else from the grey values near the
// arch curves. None when the grey values give neither jaw a tooth threshold.
std::optional<ToothVoxels> tooth_voxels(const Volume& volume, const ArchFrame& frame, std::span<const uint8_t> labels);

// The tooth finder on given tooth voxels.
std::optional<TeethRecord> find_teeth_in(const Volume& volume, const ArchFrame& frame, const ToothVoxels& voxels);

}  // namespace vt::teeth
