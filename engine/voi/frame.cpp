// Geometry shared by the edits that make a new grid, and the grid axis closest to a
// patient axis (flip and quarter turns).
#include "voi/frame.h"

#include <cmath>

#include "voi/voi.h"

namespace vt {

unsigned grid_axis_along(const Volume& volume, unsigned patient) {
  auto along = [&](unsigned grid) { return std::fabs(volume.axes[grid][patient]); };
  unsigned best = along(1) >= along(0) ? 1 : 0;
  return along(2) >= along(best) ? 2 : best;
}

namespace {

// Patient offset from voxel (0, 0, 0) to the box centre.
Vec3 half_box(const Volume& volume) {
  Vec3 half{0, 0, 0};
  for (int a = 0; a < 3; ++a)
    for (int c = 0; c < 3; ++c)
      half[c] += volume.axes[a][c] * volume.spacing[a] * (double(volume.dims[a]) - 1) / 2;
  return half;
}

}  // namespace

Vec3 box_centre(const Volume& volume) {
  const Vec3 half = half_box(volume);
  return {volume.origin[0] + half[0], volume.origin[1] + half[1], volume.origin[2] + half[2]};
}

Vec3 origin_around(const Volume& volume, const Vec3& centre) {
  const Vec3 half = half_box(volume);
  return {centre[0] - half[0], centre[1] - half[1], centre[2] - half[2]};
}

Volume same_frame(const Volume& volume) {
  Volume copy;
  copy.spacing = volume.spacing;
  copy.origin = volume.origin;
  copy.axes = volume.axes;
  copy.dims = volume.dims;
  copy.modality = volume.modality;
  copy.study_date = volume.study_date;
  copy.patient_name = volume.patient_name;
  copy.series_uid = volume.series_uid;
  copy.warnings = volume.warnings;
  return copy;
}

}  // namespace vt
