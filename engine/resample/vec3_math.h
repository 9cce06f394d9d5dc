// Small vector arithmetic on patient-frame and voxel-index 3-vectors, for the view builders.
#pragma once

#include <cmath>

#include "volume/volume.h"

namespace vt::vec3 {

inline Vec3 add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline Vec3 scale(const Vec3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
inline double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

inline Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// The unit vector along a; a itself when its length is 0 (no direction to keep).
inline Vec3 normalised(const Vec3& a) {
  double length = std::sqrt(dot(a, a));
  return length > 0 ? scale(a, 1 / length) : a;
}

}  // namespace vt::vec3
