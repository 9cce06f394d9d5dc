// Small vector and rigid-motion helpers for building the phantom's anatomy.
#pragma once

#include <array>
#include <cmath>

#include "volume/volume.h"

namespace vt::phantom {

inline Vec3 operator+(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline Vec3 operator-(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline Vec3 operator*(const Vec3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
inline double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double length(const Vec3& a) { return std::sqrt(dot(a, a)); }
inline Vec3 normalized(const Vec3& a) {
  double n = length(a);
  return n > 0 ? a * (1.0 / n) : a;
}
inline double clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// Polynomial smooth minimum: blends two distances over a band of width k.
inline double smooth_min(double a, double b, double k) {
  if (std::abs(a - b) >= k) return a < b ? a : b;
  double h = clamp01(0.5 + 0.5 * (b - a) / k);
  return b + (a - b) * h - k * h * (1 - h);
}

// Distance from p to the segment a-b, and the segment parameter of the closest point.
inline double segment_distance(const Vec3& p, const Vec3& a, const Vec3& b, double* t_out = nullptr) {
  Vec3 ab = b - a;
  double denom = dot(ab, ab);
  double t = denom > 0 ? clamp01(dot(p - a, ab) / denom) : 0;
  if (t_out) *t_out = t;
  return length(p - (a + ab * t));
}

// A rotation (rows of a 3 x 3 matrix) followed by a translation.
struct Rigid {
  std::array<Vec3, 3> rows{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  Vec3 shift{0, 0, 0};

  Vec3 rotate(const Vec3& v) const { return {dot(rows[0], v), dot(rows[1], v), dot(rows[2], v)}; }
  Vec3 apply(const Vec3& v) const { return rotate(v) + shift; }
  Vec3 unrotate(const Vec3& v) const {
    return rows[0] * v[0] + rows[1] * v[1] + rows[2] * v[2];
  }
  Vec3 unapply(const Vec3& v) const { return unrotate(v - shift); }
  Rigid then(const Rigid& next) const;  // next after this
};

inline Rigid Rigid::then(const Rigid& next) const {
  Rigid out;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      out.rows[r][c] = next.rows[r][0] * rows[0][c] + next.rows[r][1] * rows[1][c] +
                       next.rows[r][2] * rows[2][c];
  out.shift = next.apply(shift);
  return out;
}

// Rotation about the x, y or z axis by an angle in degrees.
inline Rigid rotation(int axis, double degrees) {
  double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
  Rigid r;
  int i = (axis + 1) % 3, j = (axis + 2) % 3;
  r.rows[i][i] = c;
  r.rows[i][j] = -s;
  r.rows[j][i] = s;
  r.rows[j][j] = c;
  return r;
}

}  // namespace vt::phantom
