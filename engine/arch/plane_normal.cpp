// The normal of the plane best fitting a point set: the scatter matrix's weakest direction,
// found by inverse iteration from a hint and oriented like it.
#include <cmath>

#include "arch/geometry.h"
#include "resample/vec3_math.h"

namespace vt {

namespace {

using Matrix = std::array<Vec3, 3>;

double determinant(const Matrix& m) {
  return vec3::dot(m[0], vec3::cross(m[1], m[2]));
}

// Solves m x = b by Cramer's rule (m symmetric, so its rows serve as columns).
Vec3 solve(const Matrix& m, const Vec3& b, double d) {
  Vec3 x{};
  for (int column = 0; column < 3; ++column) {
    Matrix replaced = m;
    for (int row = 0; row < 3; ++row) replaced[row][column] = b[row];
    x[column] = determinant(replaced) / d;
  }
  return x;
}

}  // namespace

Vec3 plane_normal_of(std::span<const Vec3> points, const Vec3& hint) {
  const Vec3 c = arch::centroid(points);
  Matrix scatter{};
  for (const auto& p : points) {
    const Vec3 d = vec3::sub(p, c);
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k) scatter[r][k] += d[r] * d[k];
  }
  for (int r = 0; r < 3; ++r) scatter[r][r] += 1e-6;
  const double d = determinant(scatter);
  if (points.empty() || !(std::fabs(d) >= 1e-12)) return hint;
  Vec3 v = hint;
  for (int step = 0; step < 40; ++step) v = vec3::normalised(solve(scatter, v, d));
  return vec3::dot(v, hint) < 0 ? vec3::scale(v, -1) : v;
}

}  // namespace vt
