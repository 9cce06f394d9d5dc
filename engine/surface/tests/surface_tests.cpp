// Surface extraction on analytic fields: closed, consistently oriented, watertight meshes
// whose area and enclosed volume match the shape's, the same for any thread count.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <utility>

#include "base/pool.h"
#include "surface/surface.h"

namespace vt {
namespace {

// Checks both surface extractors on fields sampled from signed distances of a sphere and a torus.
// sampled_field turns a distance lambda into an i16 volume with an outside border, and
// analytic_shapes pairs each field with its exact area, volume and Euler characteristic.
// check_closed_and_oriented and measure then judge each mesh. Further tests cover random ambiguous
// fields, exact zeros, strides, fields one sample thick and sameness across pool sizes.
// kExtractors runs surface_nets at iso 0, so its inside matches closed_surface's value > 0.
constexpr double kPi = 3.14159265358979323846;

// Samples `inside_distance(world point)` (mm, positive inside) in hundredths of a mm, with
// the border layer forced outside as the solid operations do.
Volume sampled_field(std::array<uint32_t, 3> dims, Vec3 spacing, Vec3 origin, std::array<Vec3, 3> axes,
                     const std::function<double(const Vec3&)>& inside_distance) {
  Volume field;
  field.dims = dims;
  field.spacing = spacing;
  field.origin = origin;
  field.axes = axes;
  field.voxels.resize(field.voxel_count());
  for (uint32_t k = 0; k < dims[2]; ++k)
    for (uint32_t j = 0; j < dims[1]; ++j)
      for (uint32_t i = 0; i < dims[0]; ++i) {
        Vec3 p = origin;
        for (int c = 0; c < 3; ++c)
          p[c] += axes[0][c] * spacing[0] * i + axes[1][c] * spacing[1] * j + axes[2][c] * spacing[2] * k;
        // Samples on any of the six grid faces are forced to -100 (1 mm outside), the condition
        // closed_surface needs to close its surface; the noise tests depend on it.
        const bool border = i == 0 || j == 0 || k == 0 || i + 1 == dims[0] || j + 1 == dims[1] || k + 1 == dims[2];
        // Distances are scaled to hundredths of a mm and clamped to ±32000 so the rounded value
        // fits int16; 10.004 mm gives 1000.4, stored as 1000.
        const double value = std::clamp(inside_distance(p) * 100.0, -32000.0, 32000.0);
        field.voxels[field.index(i, j, k)] = border ? int16_t(-100) : int16_t(std::lround(value));
      }
  return field;
}

const std::array<Vec3, 3> kIdentity = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

double sphere_distance(const Vec3& p, const Vec3& centre, double radius) {
  return radius - std::sqrt((p[0] - centre[0]) * (p[0] - centre[0]) + (p[1] - centre[1]) * (p[1] - centre[1]) +
                            (p[2] - centre[2]) * (p[2] - centre[2]));
}

// Torus around the z axis through `centre`: ring radius R, tube radius r.
double torus_distance(const Vec3& p, const Vec3& centre, double ring, double tube) {
  const double x = p[0] - centre[0], y = p[1] - centre[1], z = p[2] - centre[2];
  // q is the distance from the ring circle, measured in the plane through the point and the z
  // axis; the tube's signed distance follows from q and z.
  const double q = std::sqrt(x * x + y * y) - ring;
  return tube - std::sqrt(q * q + z * z);
}

struct Measures {
  double area = 0, volume = 0;
};

Measures measure(const Mesh& mesh) {
  Measures m;
  for (std::size_t t = 0; t < mesh.indices.size(); t += 3) {
    const float* a = &mesh.positions[3 * mesh.indices[t]];
    const float* b = &mesh.positions[3 * mesh.indices[t + 1]];
    const float* c = &mesh.positions[3 * mesh.indices[t + 2]];
    const double u[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
    const double v[3] = {double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    m.area += 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // a·(u×v)/6 is the signed volume of the tetrahedron from the world origin to the triangle;
    // over a closed mesh these sum to the enclosed volume, positive only when triangles run
    // counter-clockwise seen from outside.
    m.volume += (a[0] * n[0] + a[1] * n[1] + a[2] * n[2]) / 6.0;
  }
  return m;
}

// Every directed edge appears once and its reverse once: closed, manifold along edges,
// and consistently oriented. Returns V - E + F for the topology check.
long long check_closed_and_oriented(const Mesh& mesh) {
  std::map<std::pair<uint32_t, uint32_t>, int> directed;
  for (std::size_t t = 0; t < mesh.indices.size(); t += 3)
    for (int e = 0; e < 3; ++e) {
      const uint32_t a = mesh.indices[t + e], b = mesh.indices[t + (e + 1) % 3];
      EXPECT_NE(a, b) << "degenerate triangle " << t / 3;
      ++directed[{a, b}];
    }
  std::size_t faults = 0;
  for (const auto& [edge, count] : directed) {
    auto reverse = directed.find({edge.second, edge.first});
    // An edge is a fault when it occurs more than once in its direction or its reverse is missing
    // or repeated; a bad pair with both directions present counts twice.
    if (count != 1 || reverse == directed.end() || reverse->second != 1) ++faults;
  }
  EXPECT_EQ(faults, 0u) << "edges that are open, repeated or inconsistently oriented";
  // Each undirected edge holds two directed entries, so E is half the map size; V is vertex_count,
  // so a vertex used by no triangle also shifts the result.
  return (long long)(mesh.vertex_count()) - (long long)(directed.size() / 2) + (long long)(mesh.triangle_count());
}

struct Shape {
  std::string name;
  Volume field;
  double area, volume;
  long long euler;
};

std::vector<Shape> analytic_shapes() {
  const double radius = 10, ring = 9, tube = 4;
  const Vec3 centre = {1.3, -2.1, 40.2};
  // A grid turned about z by 30 degrees, with unequal spacing, to exercise the world frame.
  const double c = std::cos(kPi / 6), s = std::sin(kPi / 6);
  const std::array<Vec3, 3> turned = {{{c, s, 0}, {-s, c, 0}, {0, 0, 1}}};
  // The origin lies 12 mm back along each turned axis from the centre; the axes span 60×0.4,
  // 48×0.5 and 60×0.4 = 24 mm, so the centre sits mid-grid with 2 mm between the sphere and the
  // border.
  Vec3 sphere_origin = {centre[0] - 12 * c + 12 * s, centre[1] - 12 * s - 12 * c, centre[2] - 12};
  // The torus grid spans 30×30×12 mm around the centre, so ring plus tube (13 mm) and tube (4 mm)
  // each keep 2 mm from the border.
  Vec3 torus_origin = {centre[0] - 15, centre[1] - 15, centre[2] - 6};
  // Expected values: sphere area 4πr² and volume 4/3πr³ with Euler 2; torus area 4π²Rr and volume
  // 2π²Rr² with Euler 0.
  return {
      {"sphere",
       sampled_field({61, 49, 61}, {0.4, 0.5, 0.4}, sphere_origin, turned,
                     [&](const Vec3& p) { return sphere_distance(p, centre, radius); }),
       4 * kPi * radius * radius, 4.0 / 3.0 * kPi * radius * radius * radius, 2},
      {"torus",
       sampled_field({101, 101, 41}, {0.3, 0.3, 0.3}, torus_origin, kIdentity,
                     [&](const Vec3& p) { return torus_distance(p, centre, ring, tube); }),
       4 * kPi * kPi * ring * tube, 2 * kPi * kPi * ring * tube * tube, 0},
  };
}

using Extractor = std::function<Mesh(const Volume&)>;

const std::pair<const char*, Extractor> kExtractors[] = {
    {"closed_surface", [](const Volume& field) { return closed_surface(field); }},
    {"surface_nets", [](const Volume& field) { return surface_nets(field, 0.0f, 1); }},
};

TEST(SurfaceExtraction, AnalyticShapesAreClosedOrientedAndMeasureRight) {
  for (const auto& shape : analytic_shapes())
    for (const auto& [name, extract] : kExtractors) {
      SCOPED_TRACE(shape.name + " by " + name);
      const Mesh mesh = extract(shape.field);
      ASSERT_FALSE(mesh.empty());
      EXPECT_EQ(check_closed_and_oriented(mesh), shape.euler);
      const Measures m = measure(mesh);
      EXPECT_NEAR(m.area / shape.area, 1.0, 0.01);
      EXPECT_NEAR(m.volume / shape.volume, 1.0, 0.01);  // positive: normals point outwards
    }
}

TEST(SurfaceExtraction, NetNormalsPointFromHighToLowValues) {
  const Shape sphere = analytic_shapes()[0];
  const Mesh mesh = surface_nets(sphere.field, 0.0f, 1);
  const Vec3 centre = {1.3, -2.1, 40.2};
  std::size_t outward = 0;
  for (std::size_t v = 0; v < mesh.vertex_count(); ++v) {
    double dot = 0, length = 0;
    for (int c = 0; c < 3; ++c) {
      const double radial = mesh.positions[3 * v + c] - centre[c];
      dot += radial * mesh.normals[3 * v + c];
      length += radial * radial;
    }
    // Every surface_nets vertex must lie within 0.25 mm of the 10 mm sphere.
    EXPECT_NEAR(std::sqrt(length), 10.0, 0.25);
    // Values fall outwards from the centre, so the negated gradient should point almost radially;
    // every vertex needs a cosine above 0.95.
    outward += dot / std::sqrt(length) > 0.95;
  }
  EXPECT_EQ(outward, mesh.vertex_count());
}

TEST(SurfaceExtraction, AmbiguousNoiseStillGivesAClosedOrientedSurface) {
  // Random values make many faces with four crossings; each face must be resolved the same
  // way from both of its cells, zeros count as outside, and no loop's triangulation may
  // share an edge with the neighbouring cell's.
  std::mt19937 random(7);
  // Values -3..3 hundredths of a mm become voxels -3..3, so exact zeros and four-crossing faces
  // are common; the fixed seed keeps the 20 trials repeatable.
  std::uniform_int_distribution<int> value(-3, 3);
  for (int trial = 0; trial < 20; ++trial) {
    const Volume field = sampled_field({14, 13, 12}, {1, 1, 1}, {0, 0, 0}, kIdentity,
                                       [&](const Vec3&) { return value(random) / 100.0; });
    const Mesh mesh = closed_surface(field);
    ASSERT_FALSE(mesh.empty());
    check_closed_and_oriented(mesh);
    EXPECT_GT(measure(mesh).volume, 0);
  }
}

TEST(SurfaceExtraction, ExactZeroIsOutsideAndVerticesStayOffTheGridPoints) {
  Volume field = sampled_field({5, 5, 5}, {1, 1, 1}, {0, 0, 0}, kIdentity, [](const Vec3&) { return 0.0; });
  // Only the centre is inside, since zero neighbours count as outside; the six edges from it are
  // the only crossed ones, an octahedron of 6 vertices and 8 triangles (6 - 12 + 8 = 2).
  field.voxels[field.index(2, 2, 2)] = 5;
  const Mesh mesh = closed_surface(field);
  ASSERT_EQ(mesh.vertex_count(), 6u);  // the six edges from the centre
  EXPECT_EQ(mesh.triangle_count(), 8u);
  for (std::size_t v = 0; v < mesh.vertex_count(); ++v) {
    double distance = 0;
    // Each vertex lies on one axis through (2,2,2), so this sum is its offset along the edge.
    for (int c = 0; c < 3; ++c) distance += std::abs(mesh.positions[3 * v + c] - 2.0);
    EXPECT_NEAR(distance, 0.999, 1e-5);  // t clamped to 0.999 from the inside end
  }
  check_closed_and_oriented(mesh);
}

TEST(SurfaceExtraction, StrideTwoOnFiveSamplesWorksOnThree) {
  Volume volume = sampled_field({5, 5, 5}, {1, 1, 1}, {0, 0, 0}, kIdentity, [](const Vec3&) { return -1.0; });
  // Stride 2 keeps samples 0, 2 and 4 per axis: n = (5 - 1) / 2 + 1 = 3, so 2 cells per axis, and
  // the raised centre is a corner of all 8 cells.
  volume.voxels[volume.index(2, 2, 2)] = 1000;
  const Mesh mesh = surface_nets(volume, 0.0f, 2);
  EXPECT_EQ(mesh.vertex_count(), 8u);    // the 8 cells of the 3 x 3 x 3 grid
  EXPECT_EQ(mesh.triangle_count(), 12u); // 6 crossed edges, a quad each
  check_closed_and_oriented(mesh);
  EXPECT_GT(measure(mesh).volume, 0);
  // Stride 5 exceeds 5 - 1 = 4, so the volume is unusable; stride 0 is raised to 1.
  EXPECT_TRUE(surface_nets(volume, 0.0f, 5).empty());  // stride past a dimension minus one
  EXPECT_EQ(surface_nets(volume, 0.0f, 0).vertex_count(), surface_nets(volume, 0.0f, 1).vertex_count());
}

TEST(SurfaceExtraction, FlatFieldsGiveNothing) {
  for (std::array<uint32_t, 3> dims : {std::array<uint32_t, 3>{1, 5, 5}, {5, 1, 5}, {5, 5, 1}}) {
    Volume field;
    field.dims = dims;
    // 25 voxels fill each 1×5×5 layout; the one negative sample would give a crossing, yet a
    // single-sample axis must still give an empty mesh.
    field.voxels.assign(25, 100);
    field.voxels[12] = -100;
    EXPECT_TRUE(closed_surface(field).empty());
    EXPECT_TRUE(surface_nets(field, 0.0f, 1).empty());
  }
}

TEST(SurfaceExtraction, ResultsDoNotDependOnTheThreadCount) {
  const auto shapes = analytic_shapes();
  std::vector<Mesh> alone;
  // Reference meshes come from the pool state before start_pool; each pool size must then match
  // them float for float on the torus.
  for (const auto& [name, extract] : kExtractors) alone.push_back(extract(shapes[1].field));
  for (unsigned workers : {1u, 2u}) {
    std::string error;
    // Skips the test when worker threads cannot be started; stop_pool runs before the next size.
    if (!start_pool(workers, error)) GTEST_SKIP() << "no worker threads: " << error;
    for (std::size_t e = 0; e < std::size(kExtractors); ++e) {
      const Mesh mesh = kExtractors[e].second(shapes[1].field);
      EXPECT_EQ(mesh.positions, alone[e].positions) << kExtractors[e].first << " with " << workers;
      EXPECT_EQ(mesh.indices, alone[e].indices);
      EXPECT_EQ(mesh.normals, alone[e].normals);
    }
    stop_pool();
  }
}

}  // namespace
}  // namespace vt
