// Label-map class point sets, the label class at a point, and the label-map bite plane and chin.
#include <algorithm>
#include <cmath>

#include "arch/classes.h"
#include "arch/geometry.h"
#include "resample/resample.h"
#include "resample/vec3_math.h"

namespace vt {

namespace {

// Valid values are two digits with tens 1 to 4 and units 1 to 8, from 11 to 48, so 19, 40 and 50
// are rejected.
bool is_tooth_number(int value) {
  const int tens = value / 10, units = value % 10;
  return value < 100 && tens >= 1 && tens <= 4 && units >= 1 && units <= 8;
}

// The list a label value belongs to: 1 upper bone, 2 mandible, 3 upper teeth, 4 lower teeth, 0 none.
int class_of(int value) {
  // Values 1 and 6 both count as upper bone, and 2, 3 and 4 map to themselves. Tooth numbers with
  // tens 1 or 2 are upper teeth and 3 or 4 are lower teeth; for example, 36 maps to 4.
  if (value == 1 || value == 6) return 1;
  if (value == 2 || value == 3 || value == 4) return value;
  if (is_tooth_number(value)) return value < 30 ? 3 : 4;
  return 0;
}

// The index is floor((count - 1) * q / 100), so 51 heights at q = 98 select index 49. The list
// must be non-empty, and every caller checks this first.
double percentile_height(std::span<const Vec3> points, const Vec3& n, double q) {
  std::vector<double> heights;
  heights.reserve(points.size());
  for (const auto& p : points) heights.push_back(vec3::dot(n, p));
  const std::size_t at = std::size_t(double(heights.size() - 1) * q / 100);
  std::nth_element(heights.begin(), heights.begin() + at, heights.end());
  return heights[at];
}

// This keeps points within `reach` of the infinite line through `through` along n. Removing the
// d·n component leaves only the perpendicular part when n has unit length.
std::vector<Vec3> near_line(std::span<const Vec3> points, const Vec3& through, const Vec3& n, double reach) {
  std::vector<Vec3> near;
  for (const auto& p : points) {
    const Vec3 d = vec3::sub(p, through);
    const Vec3 across = vec3::sub(d, vec3::scale(n, vec3::dot(d, n)));
    if (vec3::dot(across, across) <= reach * reach) near.push_back(p);
  }
  return near;
}

}  // namespace

// A label map whose size differs from the volume gives empty lists. Every second voxel is visited
// along each axis, one in eight in all. Class 0 skips the null first slot.
Classes Classes::of(const Volume& volume, std::span<const uint8_t> labels) {
  Classes classes;
  if (labels.size() != volume.voxel_count()) return classes;
  std::array<std::vector<Vec3>*, 5> lists{nullptr, &classes.upper_bone, &classes.mandible, &classes.upper_teeth,
                                          &classes.lower_teeth};
  for (uint32_t k = 0; k < volume.dims[2]; k += 2)
    for (uint32_t j = 0; j < volume.dims[1]; j += 2)
      for (uint32_t i = 0; i < volume.dims[0]; i += 2)
        if (int c = class_of(labels[volume.index(i, j, k)])) lists[c]->push_back(arch::world_of(volume, i, j, k));
  return classes;
}

// This uses the nearest voxel by rounding, and outside or non-finite points give 0. Unlike
// class_of, label values other than 6 and tooth numbers are returned as they are.
int label_class_at(const Volume& volume, std::span<const uint8_t> labels, const Vec3& x) {
  if (labels.size() != volume.voxel_count()) return 0;
  const Vec3 index = VoxelFrame::of(volume).index_of(x);
  std::array<long, 3> voxel{};
  for (int a = 0; a < 3; ++a) {
    if (!std::isfinite(index[a])) return 0;
    voxel[a] = std::lround(index[a]);
    if (voxel[a] < 0 || voxel[a] >= long(volume.dims[a])) return 0;
  }
  const int value = labels[volume.index(voxel[0], voxel[1], voxel[2])];
  if (value == 6) return 1;
  if (is_tooth_number(value)) return value < 30 ? 3 : 4;
  return value;
}

// This narrows the mandible to points within 10 mm in x of its mean x before taking the
// lowest-forward point.
std::optional<Vec3> Classes::chin() const {
  if (mandible.empty()) return std::nullopt;
  const double mean_x = arch::centroid(mandible)[0];
  std::vector<Vec3> middle;
  for (const auto& p : mandible)
    if (std::fabs(p[0] - mean_x) <= 10) middle.push_back(p);
  return vt::chin(middle);
}

// The normal comes from the occlusal plane of all teeth, or is +z without one. The lower level is
// the 98th-percentile height of the lower teeth, or of mandible points within 15 mm of the chin's
// line along n. The upper level is the 2nd percentile of the upper teeth, or of upper bone near
// that line, or of all upper bone without a chin. The level is their midpoint: with lower 40 and
// upper 44 it is 42.
std::optional<Plane> Classes::bite() const {
  std::vector<Vec3> teeth = upper_teeth;
  teeth.insert(teeth.end(), lower_teeth.begin(), lower_teeth.end());
  const auto occlusal = arch::occlusal_plane(teeth);
  const Vec3 n = occlusal ? occlusal->normal : Vec3{0, 0, 1};
  const auto chin_point = chin();
  std::optional<double> lower, upper;
  std::span<const Vec3> lower_list = lower_teeth, upper_list = upper_teeth;
  std::vector<Vec3> near_chin;
  if (!lower_teeth.empty()) {
    lower = percentile_height(lower_teeth, n, 98);
  } else if (chin_point) {
    near_chin = near_line(mandible, *chin_point, n, 15);
    lower_list = mandible;
    if (!near_chin.empty()) lower = percentile_height(near_chin, n, 98);
  }
  std::vector<Vec3> upper_near;
  if (!upper_teeth.empty()) {
    upper = percentile_height(upper_teeth, n, 2);
  } else {
    upper_list = upper_bone;
    upper_near = chin_point ? near_line(upper_bone, *chin_point, n, 15) : upper_bone;
    if (!upper_near.empty()) upper = percentile_height(upper_near, n, 2);
  }
  if (!lower && !upper) return std::nullopt;
  const double level = lower && upper ? (*lower + *upper) / 2 : lower ? *lower : *upper;
  std::vector<Vec3> both(lower_list.begin(), lower_list.end());
  both.insert(both.end(), upper_list.begin(), upper_list.end());
  // The centroid of the chosen lists is moved along n until its height equals the level. A
  // centroid at height 30 moves 12 to reach 42.
  const Vec3 c = arch::centroid(both);
  return Plane{vec3::add(c, vec3::scale(n, level - vec3::dot(n, c))), n};
}

// Each front is the centroid of the points within 10 mm of the smallest e2 coordinate in its set.
// Upper bone only counts between 0 and 30 mm above the plane.
JawFronts fronts(const Classes& classes, const Plane& plane) {
  const Vec3 e2 = arch::InPlaneFrame::of(plane.normal).e2;
  auto front = [&](const std::vector<Vec3>& points) -> std::optional<Vec3> {
    if (points.empty()) return std::nullopt;
    double first = vec3::dot(e2, points[0]);
    for (const auto& p : points) first = std::min(first, vec3::dot(e2, p));
    std::vector<Vec3> near;
    for (const auto& p : points)
      if (vec3::dot(e2, p) <= first + 10) near.push_back(p);
    return arch::centroid(near);
  };
  std::vector<Vec3> upper;
  for (const auto& p : classes.upper_bone) {
    const double h = plane.height(p);
    if (h >= 0 && h <= 30) upper.push_back(p);
  }
  return {front(classes.mandible), front(upper)};
}

}  // namespace vt
