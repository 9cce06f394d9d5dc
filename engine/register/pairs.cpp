// Paired fits: the closed-form least-squares pose of point pairs with unit quaternions, and
// the marker fit that also serves one or two pairs.
#include <algorithm>
#include <cmath>

#include "register/register.h"
#include "resample/vec3_math.h"

namespace vt {

namespace {

Vec3 centroid(std::span<const Vec3> points, std::size_t n) {
  Vec3 sum{0, 0, 0};
  for (std::size_t i = 0; i < n; ++i) sum = vec3::add(sum, points[i]);
  // Averages the first n points; the caller ensures n is at least 3.
  return vec3::scale(sum, 1.0 / double(n));
}

// Rotation of a unit quaternion (w, x, y, z); the caller normalises q first.
Mat3 quaternion_rotation(const std::array<double, 4>& q) {
  const double w = q[0], x = q[1], y = q[2], z = q[3];
  return {{{w * w + x * x - y * y - z * z, 2 * (x * y - w * z), 2 * (x * z + w * y)},
           {2 * (y * x + w * z), w * w - x * x + y * y - z * z, 2 * (y * z - w * x)},
           {2 * (z * x - w * y), 2 * (z * y + w * x), w * w - x * x - y * y + z * z}}};
}

bool finite(const Rigid& pose) {
  for (double v : pose.numbers())
    if (!std::isfinite(v)) return false;
  return true;
}

}  // namespace

// Pairs source[i] with target[i] over the shorter span; the rotation is the quaternion of the
// largest eigenvalue of the symmetric matrix built from the centred cross-covariance, and the
// translation carries the rotated source centroid onto the target centroid.
std::optional<Rigid> fit_pairs(std::span<const Vec3> source, std::span<const Vec3> target) {
  const std::size_t n = std::min(source.size(), target.size());
  // Three pairs are the fewest that fix a rotation.
  if (n < 3) return std::nullopt;
  const Vec3 cs = centroid(source, n), ct = centroid(target, n);
  double s[3][3] = {};  // s[a][b] = sum of source a times target b, both centred
  for (std::size_t i = 0; i < n; ++i) {
    const Vec3 a = vec3::sub(source[i], cs), b = vec3::sub(target[i], ct);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) s[r][c] += a[r] * b[c];
  }
  const double xx = s[0][0], xy = s[0][1], xz = s[0][2], yx = s[1][0], yy = s[1][1], yz = s[1][2];
  const double zx = s[2][0], zy = s[2][1], zz = s[2][2];
  const Eigen4 eigen = jacobi4({{{xx + yy + zz, yz - zy, zx - xz, xy - yx},
                                 {yz - zy, xx - yy - zz, xy + yx, zx + xz},
                                 {zx - xz, xy + yx, -xx + yy - zz, yz + zy},
                                 {xy - yx, zx + xz, yz + zy, -xx - yy + zz}}});
  // On equal eigenvalues the first one found is taken.
  int best = 0;
  for (int i = 1; i < 4; ++i)
    if (eigen.values[i] > eigen.values[best]) best = i;
  std::array<double, 4> q{};
  for (int i = 0; i < 4; ++i) q[i] = eigen.vectors[i][best];
  const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  // Rejects a zero or NaN eigenvector before dividing by its length.
  if (!(length > 0)) return std::nullopt;
  for (double& v : q) v /= length;
  Rigid pose;
  pose.rotation = quaternion_rotation(q);
  pose.translation = vec3::sub(ct, times(pose.rotation, cs));
  // Non-finite input coordinates surface here as a non-finite pose and give none.
  if (!finite(pose)) return std::nullopt;
  return pose;
}

std::optional<Rigid> fit_points(std::span<const Vec3> source, std::span<const Vec3> target,
                                const Rigid& start) {
  const std::size_t n = std::min(source.size(), target.size());
  if (n == 0) return std::nullopt;
  // One pair keeps the start rotation and only shifts; two pairs also turn the rotated source
  // direction onto the target direction and then match the midpoints, leaving the spin about that
  // line as in start.
  if (n >= 3) return fit_pairs(source.first(n), target.first(n));
  Rigid pose = start;
  if (n == 1) {
    pose.translation = vec3::sub(target[0], times(start.rotation, source[0]));
    return pose;
  }
  const Vec3 u = vec3::normalised(times(start.rotation, vec3::sub(source[1], source[0])));
  const Vec3 v = vec3::normalised(vec3::sub(target[1], target[0]));
  pose.rotation = multiply(least_rotation(u, v), start.rotation);
  const Vec3 source_middle = vec3::scale(vec3::add(source[0], source[1]), 0.5);
  const Vec3 target_middle = vec3::scale(vec3::add(target[0], target[1]), 0.5);
  pose.translation = vec3::sub(target_middle, times(pose.rotation, source_middle));
  return pose;
}

}  // namespace vt
