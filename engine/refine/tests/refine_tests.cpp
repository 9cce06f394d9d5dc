// Edge refinement on small synthetic scans: surfaces a little off a grey step move onto it, and
// the rules that keep a vertex where it is (no edge, the volume's border, foreign labels, bright
// material, an opposite wall, folds and crossings) hold; answers do not depend on threads.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/pool.h"
#include "refine/refine.h"

namespace vt {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// A 0.2 mm grid of n voxels per side filled by value(x, y, z) at voxel centres (mm from voxel 0).
template <class Value>
Volume grid(uint32_t n, Value&& value) {
  Volume v;
  v.dims = {n, n, n};
  v.spacing = {0.2, 0.2, 0.2};
  v.voxels.resize(v.voxel_count());
  for (uint32_t z = 0; z < n; ++z)
    for (uint32_t y = 0; y < n; ++y)
      for (uint32_t x = 0; x < n; ++x) v.voxels[v.index(x, y, z)] = int16_t(value(0.2 * x, 0.2 * y, 0.2 * z));
  return v;
}

// A flat square sheet in the plane x = at, facing +x, of (k + 1)² vertices spaced `step` mm from
// (at, low, low).
Mesh sheet(double at, double low, double step, int k, bool facing_plus = true) {
  Mesh m;
  for (int j = 0; j <= k; ++j)
    for (int i = 0; i <= k; ++i) {
      m.positions.insert(m.positions.end(), {float(at), float(low + step * i), float(low + step * j)});
    }
  for (int j = 0; j < k; ++j)
    for (int i = 0; i < k; ++i) {
      const uint32_t a = uint32_t(j * (k + 1) + i), b = a + 1, c = a + uint32_t(k + 1), d = c + 1;
      if (facing_plus)
        m.indices.insert(m.indices.end(), {a, b, d, a, d, c});
      else
        m.indices.insert(m.indices.end(), {a, d, b, a, c, d});
    }
  compute_normals(m);
  return m;
}

// A bright block for x below `edge` mm (a smooth step of 1000 grey values), dark beyond.
Volume step_at(double edge) {
  return grid(60, [edge](double x, double, double) { return x < edge ? 1200 : 200; });
}

EdgeParams params(float g) {
  EdgeParams p;
  p.sigma = 0.15;
  p.g = g;
  return p;
}

double mean_x(const Mesh& m) {
  double sum = 0;
  for (std::size_t v = 0; v < m.vertex_count(); ++v) sum += m.positions[3 * v];
  return sum / double(m.vertex_count());
}

TEST(EdgeRefinement, SheetMovesOntoTheGreyStep) {
  const Volume v = step_at(6.1);
  Mesh m = sheet(5.9, 4, 0.2, 20);
  ASSERT_NEAR(m.normals[0], 1.0, 1e-6);
  to_edge(v, m, params(200));
  // The step's steepest drop lies half a voxel before the first dark voxel centre (6.2 mm).
  EXPECT_NEAR(mean_x(m), 6.1, 0.06);
  for (std::size_t i = 0; i < m.vertex_count(); ++i) EXPECT_NEAR(m.positions[3 * i], 6.1, 0.06);
}

TEST(EdgeRefinement, NothingMovesWithoutAnEdgeWorthTheName) {
  const Volume v = step_at(6.1);
  const Mesh original = sheet(5.9, 4, 0.2, 20);
  for (float g : {0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN(), 5000.0f}) {
    Mesh m = original;
    to_edge(v, m, params(g));
    EXPECT_EQ(m.positions, original.positions) << "g " << g;
  }
  Mesh empty;
  EXPECT_EQ(to_edge(v, empty, params(200)).vetoed, 0u);
  const Volume flat = grid(60, [](double, double, double) { return 500; });
  Mesh m = original;
  to_edge(flat, m, params(10));
  EXPECT_EQ(m.positions, original.positions);
}

TEST(EdgeRefinement, VerticesNearTheBorderStay) {
  // The profile reaches 0.8 mm plus the kernel's reach each way: a sheet 0.6 mm inside the
  // volume's edge cannot look outwards far enough.
  const Volume v = grid(60, [](double x, double, double) { return x < 0.7 ? 1200 : 200; });
  Mesh m = sheet(0.6, 4, 0.2, 10);
  const auto before = m.positions;
  const EdgeCounts counts = to_edge(v, m, params(200));
  EXPECT_EQ(m.positions, before);
  EXPECT_EQ(counts.vetoed, m.vertex_count());
}

TEST(EdgeRefinement, ForeignLabelsAndTheCanalBlockTheWay) {
  const Volume v = step_at(6.2);
  for (int foreign : {5, 4}) {
    std::vector<uint8_t> labels(v.voxel_count(), 0);
    for (uint32_t z = 0; z < 60; ++z)
      for (uint32_t y = 0; y < 60; ++y)
        for (uint32_t x = 0; x < 60; ++x) labels[v.index(x, y, z)] = x * 0.2 <= 5.8 ? 2 : (x * 0.2 < 6.25 ? foreign : 0);
    EdgeParams p = params(200);
    p.own[2] = true;
    p.labels = labels;
    Mesh m = sheet(5.85, 4, 0.2, 20);
    to_edge(v, m, p);
    EXPECT_NEAR(mean_x(m), 5.85, 1e-5) << "label " << foreign;
  }
}

TEST(EdgeRefinement, BrightMaterialRefusesTheMoveUnlessSwitchedOff) {
  // Metal-bright inside: the edge lies 0.2 mm out, but 0.4 mm inside it the grey is above the level.
  const Volume v = grid(60, [](double x, double, double) { return x < 6.1 ? 3000 : 200; });
  Mesh limited = sheet(5.9, 4, 0.2, 20), open = limited;
  EdgeParams p = params(200);
  p.bright = 2500;
  to_edge(v, limited, p);
  EXPECT_NEAR(mean_x(limited), 5.9, 1e-5);
  to_edge(v, open, params(200));
  EXPECT_NEAR(mean_x(open), 6.1, 0.06);
}

TEST(EdgeRefinement, OppositeWallsKeepTheirRoom) {
  // Two sheets 0.5 mm apart facing each other, the grey step beyond both.
  const Volume v = grid(60, [](double x, double, double) { return x < 6.4 ? 1200 : 200; });
  Mesh front = sheet(5.9, 4, 0.2, 20), back = sheet(6.4, 4, 0.2, 20, false);
  Mesh both = front;
  const uint32_t offset = uint32_t(both.vertex_count());
  both.positions.insert(both.positions.end(), back.positions.begin(), back.positions.end());
  both.normals.insert(both.normals.end(), back.normals.begin(), back.normals.end());
  for (uint32_t i : back.indices) both.indices.push_back(i + offset);
  const Room r = room(both);
  EXPECT_NEAR(r.front[0], 0.5, 1e-4);
  to_edge(v, both, params(200));
  for (std::size_t i = 0; i < front.vertex_count(); ++i) EXPECT_LE(both.positions[3 * i], 5.9 + 0.45 * 0.5 + 1e-4);
}

TEST(EdgeRefinement, SettlingHalvesFoldsAndDropsCrossings) {
  // One triangle whose apex would pass through its base: halved six times, then dropped.
  Mesh tri;
  tri.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  tri.normals = {0, 0, 1, 0, 0, 1, 0, -1, 0};
  tri.indices = {0, 1, 2};
  std::vector<double> offsets{0, 0, 1.5};
  settle(tri, offsets, [](std::size_t, double) { return false; });
  EXPECT_LT(offsets[2], 1.0);  // no fold left
  EXPECT_GT(offsets[2], 0.0);
  offsets = {0, 0, 64};  // still flat after six halvings
  EXPECT_EQ(settle(tri, offsets, [](std::size_t, double) { return false; }), 1u);
  EXPECT_EQ(offsets[2], 0.0);
  // Two parallel sheets 0.2 mm apart; bending one through the other is taken back around the
  // crossing and over the faces next to it.
  Mesh pair = sheet(0, 0, 1, 3);
  const Mesh other = sheet(0.2, 0, 1, 3);
  const uint32_t n = uint32_t(pair.vertex_count());
  pair.positions.insert(pair.positions.end(), other.positions.begin(), other.positions.end());
  pair.normals.insert(pair.normals.end(), other.normals.begin(), other.normals.end());
  for (uint32_t i : other.indices) pair.indices.push_back(i + n);
  std::vector<double> moves(pair.vertex_count(), 0);
  for (uint32_t i = 0; i < n; ++i) moves[i] = i % 4 <= 1 ? 0.5 : 0;
  settle(pair, moves, [](std::size_t, double) { return false; });
  for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(moves[i], 0.0) << i;
}

TEST(EdgeRefinement, SameAnswerOnOneAndTwoThreads) {
  const Volume v = grid(60, [](double x, double y, double z) {
    return std::hypot(x - 6, y - 6, z - 6) < 3.1 + 0.3 * std::sin(y) ? 1300 : 100;
  });
  Mesh sphere;  // an octahedron-like ball of sheets is enough: use a coarse latitude-longitude ball
  const int rings = 24, segments = 48;
  for (int r = 0; r <= rings; ++r)
    for (int s = 0; s < segments; ++s) {
      const double t = M_PI * r / rings, p = 2 * M_PI * s / segments;
      sphere.positions.insert(sphere.positions.end(), {float(6 + 3 * std::sin(t) * std::cos(p)),
                                                       float(6 + 3 * std::sin(t) * std::sin(p)), float(6 + 3 * std::cos(t))});
    }
  for (int r = 0; r < rings; ++r)
    for (int s = 0; s < segments; ++s) {
      const uint32_t a = uint32_t(r * segments + s), b = uint32_t(r * segments + (s + 1) % segments);
      const uint32_t c = a + uint32_t(segments), d = b + uint32_t(segments);
      sphere.indices.insert(sphere.indices.end(), {a, c, b, b, c, d});
    }
  compute_normals(sphere);
  Mesh alone = sphere;
  to_edge(v, alone, params(150));
  std::string error;
  ASSERT_TRUE(start_pool(2, error)) << error;
  Mesh pooled = sphere;
  to_edge(v, pooled, params(150));
  stop_pool();
  EXPECT_EQ(alone.positions, pooled.positions);
  EXPECT_NE(alone.positions, sphere.positions);
}

}  // namespace
}  // namespace vt
