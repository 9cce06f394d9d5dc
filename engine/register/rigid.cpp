// Rotations and rigid poses: products, Rodrigues' formula, least-angle rotations, and the
// conversions to the 12 numbers of answers and the column-major placement matrices.
#include <algorithm>
#include <cmath>

#include "register/register.h"
#include "resample/vec3_math.h"

namespace vt {

// Rotation and pose arithmetic built on row-major 3 x 3 products: Rodrigues rotations, the proper
// signed axis permutations and the least-angle turn between two directions, all combined through
// Rigid, which maps x to R x + t. turned, inverse and after compose poses from these products.
// numbers and placement lay one pose out as 12 row-ordered numbers or as a column-major 4 x 4, and
// from_numbers and from_placement read each layout back unchanged. thin samples every step-th
// vertex for the fits.
Mat3 multiply(const Mat3& a, const Mat3& b) {
  Mat3 out{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
  return out;
}

Vec3 times(const Mat3& m, const Vec3& v) { return {vec3::dot(m[0], v), vec3::dot(m[1], v), vec3::dot(m[2], v)}; }

double determinant(const Mat3& m) { return vec3::dot(m[0], vec3::cross(m[1], m[2])); }

std::vector<Mat3> axis_permutations() {
  static const int perms[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  std::vector<Mat3> rotations;
  for (const auto& perm : perms)
    for (int signs = 0; signs < 8; ++signs) {
      Mat3 m{};
      // Bit `row` of signs negates that row: signs 5 (binary 101) negates rows 0 and 2.
      for (int row = 0; row < 3; ++row) m[row][perm[row]] = (signs >> row) & 1 ? -1 : 1;
      // Of each permutation's 8 sign patterns, 4 have determinant -1 (mirrors); dropping them
      // leaves 6 x 4 = 24.
      if (determinant(m) > 0) rotations.push_back(m);
    }
  return rotations;
}

Mat3 axis_rotation(const Vec3& k, double angle) {
  const double c = std::cos(angle), s = std::sin(angle), v = 1 - c;
  return {{{c + k[0] * k[0] * v, k[0] * k[1] * v - k[2] * s, k[0] * k[2] * v + k[1] * s},
           {k[1] * k[0] * v + k[2] * s, c + k[1] * k[1] * v, k[1] * k[2] * v - k[0] * s},
           {k[2] * k[0] * v - k[1] * s, k[2] * k[1] * v + k[0] * s, c + k[2] * k[2] * v}}};
}

Mat3 least_rotation(const Vec3& from, const Vec3& to) {
  // A zero vector (two markers on one spot) has no direction to turn: no turn, rather than the
  // mirror the half-turn fallback would make of it.
  if (!(vec3::dot(from, from) > 0) || !(vec3::dot(to, to) > 0)) return kIdentity3;
  const Vec3 axis = vec3::cross(from, to);
  const double across = std::sqrt(vec3::dot(axis, axis)), along = vec3::dot(from, to);
  // atan2 of |from x to| and from . to gives the angle even for vectors that are not unit, since
  // both arguments scale by |from||to|.
  if (across > 1e-9) return axis_rotation(vec3::scale(axis, 1 / across), std::atan2(across, along));
  if (along > 0) return kIdentity3;
  // Picks a helper axis not near from; from x other then lies across from, and a half turn about
  // it takes from to -from.
  const Vec3 other = std::fabs(from[0]) < 0.9 ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
  return axis_rotation(vec3::normalised(vec3::cross(from, other)), M_PI);
}

Vec3 Rigid::apply(const Vec3& x) const { return vec3::add(times(rotation, x), translation); }

Vec3f Rigid::apply_f32(const Vec3& x) const {
  const Vec3 moved = apply(x);
  return {float(moved[0]), float(moved[1]), float(moved[2])};
}

Rigid Rigid::turned(const Mat3& q, const Vec3& pivot) const {
  // Example: t equal to pivot gives q (t - pivot) + pivot = pivot, so the translation stays at the
  // pivot for any q.
  return {multiply(q, rotation), vec3::add(times(q, vec3::sub(translation, pivot)), pivot)};
}

Rigid Rigid::inverse() const {
  Rigid out;
  // The transpose inverts an orthonormal R, and the translation then becomes -R^T t.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out.rotation[r][c] = rotation[c][r];
  out.translation = vec3::scale(times(out.rotation, translation), -1);
  return out;
}

Rigid Rigid::after(const Rigid& first) const {
  // R (R1 x + t1) + t = (R R1) x + apply(t1).
  return {multiply(rotation, first.rotation), apply(first.translation)};
}

std::array<double, 12> Rigid::numbers() const {
  std::array<double, 12> out{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out[3 * r + c] = rotation[r][c];
  for (int i = 0; i < 3; ++i) out[9 + i] = translation[i];
  return out;
}

Rigid Rigid::from_numbers(std::span<const double> n) {
  Rigid pose;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) pose.rotation[r][c] = n[3 * r + c];
  pose.translation = {n[9], n[10], n[11]};
  return pose;
}

Rigid Rigid::from_placement(std::span<const double> m) {
  Rigid pose;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) pose.rotation[r][c] = m[4 * c + r];
  pose.translation = {m[12], m[13], m[14]};
  return pose;
}

std::array<double, 16> Rigid::placement() const {
  std::array<double, 16> m{};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) m[4 * c + r] = rotation[r][c];
    m[12 + r] = translation[r];
  }
  // The zero-initialised bottom row gets only its 1; entries 3, 7 and 11 stay 0.
  m[15] = 1;
  return m;
}

std::array<double, 14> Match::numbers() const {
  std::array<double, 14> out{};
  const auto twelve = pose.numbers();
  std::copy(twelve.begin(), twelve.end(), out.begin());
  out[12] = delta;
  out[13] = fitness;
  return out;
}

std::vector<Vec3> thin(std::span<const float> positions, std::size_t limit) {
  const std::size_t n = positions.size() / 3;
  // Example: n = 15000 and limit 6000 give step 2 and 7500 points; limit 0 counts as 1, so the
  // step is n and only vertex 0 is kept.
  const std::size_t step = std::max<std::size_t>(n / std::max<std::size_t>(limit, 1), 1);
  std::vector<Vec3> kept;
  kept.reserve(n / step + 1);
  for (std::size_t i = 0; i < n; i += step)
    kept.push_back({positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]});
  return kept;
}

}  // namespace vt
