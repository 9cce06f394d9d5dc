// Symmetric eigenproblems: cyclic Jacobi rotations on a 4 x 4 (the quaternion matrix of a paired
// fit), and the principal axes of a point set through the same routine.
#include <algorithm>
#include <cmath>

#include "register/register.h"
#include "resample/vec3_math.h"

namespace vt {

namespace {

using Matrix4 = std::array<std::array<double, 4>, 4>;

double off_diagonal_squares(const Matrix4& a) {
  double sum = 0;
  for (int p = 0; p < 4; ++p)
    for (int q = 0; q < 4; ++q)
      if (p != q) sum += a[p][q] * a[p][q];
  return sum;
}

// Zeroes a[p][q] by the rotation J (c, s) with A <- J^T A J, and collects J into v.
void rotate(Matrix4& a, Matrix4& v, int p, int q) {
  const double theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
  const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
  const double c = 1 / std::sqrt(t * t + 1), s = t * c;
  for (int k = 0; k < 4; ++k) {
    const double kp = a[k][p], kq = a[k][q];
    a[k][p] = c * kp - s * kq;
    a[k][q] = s * kp + c * kq;
  }
  for (int k = 0; k < 4; ++k) {
    const double pk = a[p][k], qk = a[q][k];
    a[p][k] = c * pk - s * qk;
    a[q][k] = s * pk + c * qk;
  }
  for (int k = 0; k < 4; ++k) {
    const double kp = v[k][p], kq = v[k][q];
    v[k][p] = c * kp - s * kq;
    v[k][q] = s * kp + c * kq;
  }
}

}  // namespace

Eigen4 jacobi4(Matrix4 a) {
  Matrix4 v{};
  for (int i = 0; i < 4; ++i) v[i][i] = 1;
  for (int sweep = 0; sweep < 64 && off_diagonal_squares(a) >= 1e-22; ++sweep)
    for (int p = 0; p < 3; ++p)
      for (int q = p + 1; q < 4; ++q)
        if (std::fabs(a[p][q]) >= 1e-300) rotate(a, v, p, q);
  return {{a[0][0], a[1][1], a[2][2], a[3][3]}, v};
}

std::array<Vec3, 3> principal_axes(std::span<const Vec3> points) {
  Vec3 centre{0, 0, 0};
  for (const Vec3& p : points) centre = vec3::add(centre, p);
  const double n = double(std::max<std::size_t>(points.size(), 1));
  centre = vec3::scale(centre, 1 / n);
  Matrix4 covariance{};
  for (const Vec3& p : points) {
    const Vec3 d = vec3::sub(p, centre);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) covariance[r][c] += d[r] * d[c] / n;
  }
  // The fourth row and column stay zero and are never rotated: three eigenpairs of the 3 x 3.
  const Eigen4 eigen = jacobi4(covariance);
  int order[3] = {0, 1, 2};
  std::stable_sort(order, order + 3, [&](int a, int b) { return eigen.values[a] > eigen.values[b]; });
  auto column = [&](int i) { return Vec3{eigen.vectors[0][i], eigen.vectors[1][i], eigen.vectors[2][i]}; };
  const Vec3 first = column(order[0]), second = column(order[1]);
  return {first, second, vec3::cross(first, second)};
}

}  // namespace vt
