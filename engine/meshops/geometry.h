// Small vector arithmetic shared by the mesh operations (f64 triples).
#pragma once

#include <cmath>
#include <vector>

#include "meshops/meshops.h"

namespace vt::geo {

inline Vec3 add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline Vec3 scale(const Vec3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
inline double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double norm(const Vec3& a) { return std::sqrt(dot(a, a)); }
inline double distance(const Vec3& a, const Vec3& b) { return norm(sub(a, b)); }
inline Vec3 midpoint(const Vec3& a, const Vec3& b) { return scale(add(a, b), 0.5); }
// The unit vector along a, or (0,0,0) for a zero or non-finite vector.
inline Vec3 unit(const Vec3& a) {
  const double length = norm(a);
  return length > 0 && std::isfinite(length) ? scale(a, 1 / length) : Vec3{0, 0, 0};
}
inline bool finite(const Vec3& a) { return std::isfinite(a[0]) && std::isfinite(a[1]) && std::isfinite(a[2]); }

// The unnormalised face normal (b - a) x (c - a) of a triangle.
inline Vec3 face_normal(const Work& work, const Triangle& t) {
  const Vec3& a = work.positions[t[0]];
  return cross(sub(work.positions[t[1]], a), sub(work.positions[t[2]], a));
}

// Area-weighted vertex normals (unit, or zero where undefined).
inline std::vector<Vec3> vertex_normals(const Work& work) {
  std::vector<Vec3> sums(work.vertex_count(), Vec3{0, 0, 0});
  for (const Triangle& t : work.triangles) {
    const Vec3 n = face_normal(work, t);
    for (uint32_t v : t) sums[v] = add(sums[v], n);
  }
  for (Vec3& n : sums) n = unit(n);
  return sums;
}

// Whether the triangle names one vertex twice.
inline bool repeats(const Triangle& t) { return t[0] == t[1] || t[1] == t[2] || t[0] == t[2]; }

// The corner of `t` that is `v`, or 3.
inline int corner_of(const Triangle& t, uint32_t v) { return t[0] == v ? 0 : t[1] == v ? 1 : t[2] == v ? 2 : 3; }

}  // namespace vt::geo
