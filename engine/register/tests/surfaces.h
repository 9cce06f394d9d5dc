// Synthetic surfaces and poses for the registration tests: a lumpy closed surface meshed on a
// grid of angles, known rigid motions, and the mean vertex error of a found pose.
#pragma once

#include <cmath>
#include <span>
#include <vector>

#include "mesh/mesh.h"
#include "register/register.h"
#include "resample/vec3_math.h"

namespace vt::testing {

// A closed, lumpy surface (a sphere of about 15 mm with bumps of several sizes), meshed on a
// grid of `rings` x `segments` angles: curved everywhere like a tooth, with no symmetry.
inline Vec3 lump_point(double u, double v) {
  const double r = 15 + 2 * std::sin(3 * u) * std::cos(2 * v) + 1.5 * std::cos(5 * v + u) +
                   2.5 * std::exp(-((u - 1) * (u - 1) + (v - 2) * (v - 2)) * 4);
  return {r * std::sin(u) * std::cos(v), 0.8 * r * std::sin(u) * std::sin(v), 1.2 * r * std::cos(u)};
}

inline Mesh lumpy_surface(int rings, int segments) {
  Mesh mesh;
  for (int i = 0; i <= rings; ++i)
    for (int j = 0; j < segments; ++j) {
      const Vec3 p = lump_point(M_PI * i / rings, 2 * M_PI * j / segments);
      mesh.positions.insert(mesh.positions.end(), {float(p[0]), float(p[1]), float(p[2])});
    }
  for (int i = 0; i < rings; ++i)
    for (int j = 0; j < segments; ++j) {
      const uint32_t a = uint32_t(i * segments + j), b = uint32_t(i * segments + (j + 1) % segments);
      const uint32_t c = a + uint32_t(segments), d = b + uint32_t(segments);
      mesh.indices.insert(mesh.indices.end(), {a, c, d, a, d, b});
    }
  compute_normals(mesh);
  return mesh;
}

inline Rigid known_pose(double tx, double ty, double tz, double angle, const Vec3& axis) {
  return {axis_rotation(vec3::normalised(axis), angle), {tx, ty, tz}};
}

inline std::vector<float> moved(std::span<const float> positions, const Rigid& pose) {
  std::vector<float> out(positions.size());
  for (std::size_t i = 0; 3 * i < positions.size(); ++i) {
    const Vec3f q = pose.apply_f32({positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]});
    for (int a = 0; a < 3; ++a) out[3 * i + a] = q[a];
  }
  return out;
}

// Mean distance between where `found` and `truth` put each vertex, mm.
inline double mean_error(std::span<const float> positions, const Rigid& found, const Rigid& truth) {
  double sum = 0;
  const std::size_t n = positions.size() / 3;
  for (std::size_t i = 0; i < n; ++i) {
    const Vec3 p{positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]};
    const Vec3 d = vec3::sub(found.apply(p), truth.apply(p));
    sum += std::sqrt(vec3::dot(d, d));
  }
  return sum / double(std::max<std::size_t>(n, 1));
}

}  // namespace vt::testing
