// Small meshes the surface-operation tests are built on: spheres, grids with holes, tubes, and
// the checks every result must pass.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>

#include "meshops/meshops.h"

namespace vt::testing {

// An icosphere of the given radius: 20 x 4^level triangles, counter-clockwise from outside.
inline Work sphere(int level, double radius = 10, Vec3 centre = {0, 0, 0}) {
  const double t = (1 + std::sqrt(5.0)) / 2;
  Work work;
  for (Vec3 p : std::vector<Vec3>{{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                                  {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}})
    work.positions.push_back(p);
  work.triangles = {{0, 11, 5}, {0, 5, 1}, {0, 1, 7}, {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                    {11, 10, 2}, {10, 7, 6}, {7, 1, 8}, {3, 9, 4}, {3, 4, 2}, {3, 2, 6}, {3, 6, 8},
                    {3, 8, 9}, {4, 9, 5}, {2, 4, 11}, {6, 2, 10}, {8, 6, 7}, {9, 8, 1}};
  for (int l = 0; l < level; ++l) {
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> middle;
    auto mid = [&](uint32_t a, uint32_t b) {
      const auto key = std::make_pair(std::min(a, b), std::max(a, b));
      auto found = middle.find(key);
      if (found != middle.end()) return found->second;
      const Vec3 &p = work.positions[a], &q = work.positions[b];
      work.positions.push_back({(p[0] + q[0]) / 2, (p[1] + q[1]) / 2, (p[2] + q[2]) / 2});
      return middle[key] = uint32_t(work.positions.size() - 1);
    };
    std::vector<Triangle> finer;
    for (const Triangle& tri : work.triangles) {
      const uint32_t a = mid(tri[0], tri[1]), b = mid(tri[1], tri[2]), c = mid(tri[2], tri[0]);
      finer.insert(finer.end(), {{tri[0], a, c}, {tri[1], b, a}, {tri[2], c, b}, {a, b, c}});
    }
    work.triangles = std::move(finer);
  }
  for (Vec3& p : work.positions) {
    const double length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    for (int axis = 0; axis < 3; ++axis) p[axis] = centre[axis] + p[axis] / length * radius;
  }
  return work;
}

// A flat n x n grid of squares of side `step` in the z = 0 plane, facing +z, corner at the origin.
inline Work grid(int n, double step = 1) {
  Work work;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) work.positions.push_back({i * step, j * step, 0});
  auto at = [n](int i, int j) { return uint32_t(j * (n + 1) + i); };
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      work.triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      work.triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  return work;
}

// The work without the triangles whose centroid lies within `radius` of (x, y) in the plane.
inline Work with_hole(const Work& work, double x, double y, double radius) {
  Work out = work;
  out.triangles.clear();
  for (const Triangle& t : work.triangles) {
    double cx = 0, cy = 0;
    for (uint32_t v : t) cx += work.positions[v][0] / 3, cy += work.positions[v][1] / 3;
    if (std::hypot(cx - x, cy - y) >= radius) out.triangles.push_back(t);
  }
  return out;
}

// An open cylinder along z of `sides` sides and `rings` rings, radius r, height h, facing outwards.
inline Work tube(int sides, int rings, double r, double h) {
  Work work;
  for (int j = 0; j <= rings; ++j)
    for (int i = 0; i < sides; ++i) {
      const double a = 2 * std::numbers::pi * i / sides;
      work.positions.push_back({r * std::cos(a), r * std::sin(a), h * j / rings});
    }
  auto at = [sides](int i, int j) { return uint32_t(j * sides + (i % sides)); };
  for (int j = 0; j < rings; ++j)
    for (int i = 0; i < sides; ++i) {
      work.triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      work.triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  return work;
}

// The meshes joined without welding.
inline Work joined(const Work& a, const Work& b) {
  Work out = a;
  const uint32_t shift = uint32_t(a.vertex_count());
  out.positions.insert(out.positions.end(), b.positions.begin(), b.positions.end());
  for (Triangle t : b.triangles) out.triangles.push_back({t[0] + shift, t[1] + shift, t[2] + shift});
  return out;
}

struct Shape {
  std::size_t border_edges = 0, non_manifold_edges = 0, loops = 0, pieces = 0;
  bool closed() const { return border_edges == 0 && non_manifold_edges == 0; }
};

inline Shape shape_of(const Work& work) {
  Shape shape;
  const auto twin = twins(work);
  for (uint32_t t : twin) shape.border_edges += t == kBorderEdge, shape.non_manifold_edges += t == kNonManifoldEdge;
  shape.loops = loops_of(work, twin).size();
  shape.pieces = components(work).sizes.size();
  return shape;
}

// Six times the enclosed volume (positive for outward-facing closed surfaces).
inline double volume6(const Work& work) {
  double sum = 0;
  for (const Triangle& t : work.triangles) {
    const Vec3 &a = work.positions[t[0]], &b = work.positions[t[1]], &c = work.positions[t[2]];
    sum += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0]);
  }
  return sum;
}

// Every index names a vertex and every position is finite.
inline void expect_sound(const Work& work, const std::string& what) {
  for (const Vec3& p : work.positions)
    ASSERT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2])) << what;
  for (const Triangle& t : work.triangles)
    for (uint32_t v : t) ASSERT_LT(v, work.vertex_count()) << what;
}

}  // namespace vt::testing
