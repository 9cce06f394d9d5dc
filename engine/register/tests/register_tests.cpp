// Point set against point set: poses and their conversions, paired fits, the search
// structures against brute force, ICP and the scan-to-scan matches on synthetic surfaces.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "base/pool.h"
#include "register/register.h"
#include "register/tests/surfaces.h"
#include "resample/vec3_math.h"

namespace vt {
namespace {

using testing::lumpy_surface;
using testing::moved;
using testing::known_pose;
using testing::mean_error;
using testing::lump_point;

// Checks the registration code against known answers: poses from known_pose, surfaces from
// lumpy_surface and nearest distances from a linear scan. The pose tests pin the placement and
// numbers layouts, and the fit tests recover a known motion from paired points. The search tests
// compare KdTree exactly with brute force and probe NearGrid's cells, clamping and sizing. The ICP
// and match tests move a surface by a known pose and score a found pose with mean_error, the mean
// distance between where it and the truth put each vertex. The helpers compare component by
// component, so a failure names the coordinate.
void expect_near(const Vec3& a, const Vec3& b, double tolerance, const char* what = "") {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], tolerance) << what << " [" << i << "]";
}

void expect_same_pose(const Rigid& a, const Rigid& b, double tolerance) {
  // Comparing the 12 numbers checks the rotation and the translation in one loop.
  const auto x = a.numbers(), y = b.numbers();
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(x[i], y[i], tolerance) << "number " << i;
}

// ---- poses ----

TEST(Rigid, PlacementMatricesAreColumnMajorWithTheTranslationAt12) {
  const Rigid pose = known_pose(10, -4, 7, 0.3, {1, 2, 3});
  const auto m = pose.placement();
  EXPECT_EQ(m[12], 10);
  EXPECT_EQ(m[13], -4);
  EXPECT_EQ(m[14], 7);
  EXPECT_EQ(m[1], pose.rotation[1][0]);  // row 1, column 0
  EXPECT_EQ(m[4], pose.rotation[0][1]);  // row 0, column 1
  // Index 3 is row 3, column 0: the bottom row is 0, 0, 0, 1.
  EXPECT_EQ(m[3], 0);
  EXPECT_EQ(m[15], 1);
  // Tolerance 0 holds because both conversions copy the numbers without arithmetic.
  expect_same_pose(Rigid::from_placement(m), pose, 0);
  const auto n = pose.numbers();
  expect_same_pose(Rigid::from_numbers(n), pose, 0);
  EXPECT_EQ(n[1], pose.rotation[0][1]);  // row by row
  EXPECT_EQ(n[9], 10);
}

TEST(LeastRotation, TurnsOneDirectionOntoAnotherAndHandlesParallels) {
  const Vec3 a = vec3::normalised({1, 2, -1}), b = vec3::normalised({-3, 0.5, 2});
  expect_near(times(least_rotation(a, b), a), b, 1e-12);
  // The axis is a x b: a vector across both stays.
  const Vec3 across = vec3::normalised(vec3::cross(a, b));
  expect_near(times(least_rotation(a, b), across), across, 1e-12);
  const Mat3 same = least_rotation(a, a);
  // a x a is exactly zero, so the identity branch answers exactly.
  for (int r = 0; r < 3; ++r) expect_near(same[r], kIdentity3[r], 0);
  const Vec3 minus = vec3::scale(a, -1);
  expect_near(times(least_rotation(a, minus), a), minus, 1e-12);
  // Antiparallel input takes the half-turn fallback; determinant 1 shows it turns rather than
  // mirrors.
  EXPECT_NEAR(determinant(least_rotation(a, minus)), 1, 1e-12);
  // |from.x| = 1 here, so the fallback builds its axis from y instead of x.
  expect_near(times(least_rotation({1, 0, 0}, {-1, 0, 0}), {1, 0, 0}), {-1, 0, 0}, 1e-12);
  // No direction (two markers on one spot): no turn, never a mirror.
  for (int r = 0; r < 3; ++r) expect_near(least_rotation({0, 0, 0}, b)[r], kIdentity3[r], 0);
  for (int r = 0; r < 3; ++r) expect_near(least_rotation(a, {0, 0, 0})[r], kIdentity3[r], 0);
}

// ---- eigenproblems and paired fits ----

TEST(Jacobi4, DecomposesASymmetricMatrix) {
  const std::array<std::array<double, 4>, 4> a{{{4, 1, -2, 0.5}, {1, 3, 0.25, 1}, {-2, 0.25, -1, 2}, {0.5, 1, 2, 5}}};
  const Eigen4 e = jacobi4(a);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      double rebuilt = 0, orthogonal = 0;
      for (int k = 0; k < 4; ++k) {
        // Rebuilds A as V diag(values) V^T and checks V^T V = I, with column i of V being
        // eigenvector i.
        rebuilt += e.vectors[r][k] * e.values[k] * e.vectors[c][k];
        orthogonal += e.vectors[k][r] * e.vectors[k][c];
      }
      EXPECT_NEAR(rebuilt, a[r][c], 1e-10) << r << "," << c;
      EXPECT_NEAR(orthogonal, r == c ? 1 : 0, 1e-10) << r << "," << c;
    }
}

TEST(PrincipalAxes, FollowTheSpreadAndFormARightHandedFrame) {
  std::vector<Vec3> points;
  const Mat3 turn = known_pose(0, 0, 0, 0.4, {0, 0, 1}).rotation;
  for (int i = -20; i <= 20; ++i)
    for (int j = -5; j <= 5; ++j) points.push_back(times(turn, {3.0 * i, 1.0 * j, 0.0}));
  const auto axes = principal_axes(points);
  // Absolute values are taken because an axis is found only up to its sign.
  EXPECT_NEAR(std::fabs(vec3::dot(axes[0], times(turn, {1, 0, 0}))), 1, 1e-9);
  EXPECT_NEAR(std::fabs(vec3::dot(axes[1], times(turn, {0, 1, 0}))), 1, 1e-9);
  // axes[2] is axes[0] x axes[1], so the frame has determinant +1.
  EXPECT_NEAR(determinant({axes[0], axes[1], axes[2]}), 1, 1e-9);
}

TEST(FitPairs, RecoversAPoseAndNeedsThreePairs) {
  const Rigid truth = known_pose(12, -30, 5, 2.1, {0.2, -1, 0.7});
  std::vector<Vec3> source{{0, 0, 0}, {10, 0, 0}, {0, 7, 0}, {3, 4, 9}, {-5, 2, 1}}, target;
  for (const Vec3& p : source) target.push_back(truth.apply(p));
  const auto fitted = fit_pairs(source, target);
  ASSERT_TRUE(fitted);
  expect_same_pose(*fitted, truth, 1e-9);
  // Two pairs fall short of the three that fit_pairs needs.
  EXPECT_FALSE(fit_pairs(std::span(source).first(2), std::span(target).first(2)));
  // A half turn (quaternion with zero scalar part) is found too.
  const Rigid half = known_pose(1, 2, 3, M_PI, {0, 0, 1});
  target.clear();
  for (const Vec3& p : source) target.push_back(half.apply(p));
  expect_same_pose(*fit_pairs(source, target), half, 1e-9);
}

TEST(FitPoints, OneTwoAndThreePairs) {
  const Rigid start = known_pose(5, 5, 5, 0.5, {1, 0, 0});
  const std::vector<Vec3> s{{1, 2, 3}, {11, 2, 3}, {1, 9, 3}}, d{{40, 0, 0}, {40, 0, 10}, {30, 0, 0}};

  const auto one = fit_points(std::span(s).first(1), std::span(d).first(1), start);
  ASSERT_TRUE(one);
  // One pair keeps the start's rotation exactly and moves only the translation.
  for (int r = 0; r < 3; ++r) expect_near(one->rotation[r], start.rotation[r], 0);
  expect_near(one->apply(s[0]), d[0], 1e-12, "the scan point lands on the CBCT point");

  const auto two = fit_points(std::span(s).first(2), std::span(d).first(2), start);
  ASSERT_TRUE(two);
  // The source pair runs along x from (1,2,3) to (11,2,3), the target pair along z from (40,0,0)
  // to (40,0,10); their midpoints (6,2,3) and (40,0,5) must meet.
  const Vec3 line = vec3::normalised(vec3::sub(two->apply(s[1]), two->apply(s[0])));
  expect_near(line, {0, 0, 1}, 1e-12, "the scan line lies along the CBCT line");
  expect_near(two->apply({6, 2, 3}), {40, 0, 5}, 1e-12, "the midpoints coincide");

  const Rigid truth = known_pose(-3, 8, 1, 1.0, {1, 1, 0});
  std::vector<Vec3> moved_points;
  for (const Vec3& p : s) moved_points.push_back(truth.apply(p));
  // Three pairs are fitted by least squares, so the start pose plays no part.
  expect_same_pose(*fit_points(s, moved_points, start), truth, 1e-9);
  EXPECT_FALSE(fit_points({}, d, start));
}

// ---- search structures ----

std::vector<float> random_points(std::size_t n, unsigned seed, float spread) {
  // Fixed seeds keep the points the same on every run.
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> coordinate(-spread, spread);
  std::vector<float> points(3 * n);
  for (float& v : points) v = coordinate(random);
  return points;
}

float brute_nearest(std::span<const float> points, const Vec3f& q) {
  float best = INFINITY;
  for (std::size_t i = 0; 3 * i < points.size(); ++i) {
    const float dx = points[3 * i] - q[0], dy = points[3 * i + 1] - q[1], dz = points[3 * i + 2] - q[2];
    best = std::min(best, dx * dx + dy * dy + dz * dz);
  }
  return best;
}

TEST(KdTree, FindsTheExactNearestPointLikeBruteForce) {
  std::vector<float> points = random_points(3000, 7, 40);
  // A flat sheet of repeated points and exact duplicates.
  for (int i = 0; i < 200; ++i) points.insert(points.end(), {float(i % 20), float(i / 20), 5.0f});
  // The sheet above lays out i % 20 and i / 20 as a 20 x 10 grid at z = 5, which already holds (1,
  // 1, 5); this line adds an exact duplicate of it.
  points.insert(points.end(), {1, 1, 5});
  const KdTree tree(points);
  // Queries spread to 60 mm against points spread to 40 mm, so some fall outside the cloud.
  const std::vector<float> queries = random_points(500, 8, 60);
  for (std::size_t i = 0; 3 * i < queries.size(); ++i) {
    const Vec3f q{queries[3 * i], queries[3 * i + 1], queries[3 * i + 2]};
    const auto found = tree.nearest_id(q);
    ASSERT_TRUE(found);
    // Exact equality: the tree must reach the brute-force minimum, not merely come close to it.
    EXPECT_EQ(found->distance2, brute_nearest(points, q));
    const uint32_t id = found->index;
    EXPECT_EQ(found->position, (Vec3f{points[3 * id], points[3 * id + 1], points[3 * id + 2]}));
  }
  // The duplicated point sits at distance 0.
  EXPECT_EQ(tree.nearest_id({1, 1, 5})->distance2, 0);
  EXPECT_FALSE(KdTree({}).nearest_id({0, 0, 0}));
  EXPECT_FALSE(tree.nearest_id({NAN, 0, 0}));
}

TEST(NearGrid, AnswersEachPointInItsOwnCellAndTheNearestClaimedCellElsewhere) {
  const std::vector<float> points{0, 0, 0, 10, 0, 0, 0, 30, 0};
  const NearGrid grid(points);
  EXPECT_EQ(grid.cell(), 1.0);
  // Extents of 50, 70 and 40 mm after widening give 51, 71 and 41 cells.
  EXPECT_EQ(grid.dims(), (std::array<uint32_t, 3>{51, 71, 41}));  // widened by 20 mm a side
  EXPECT_EQ(*grid.lookup({10.2f, 0.1f, 0}), (Vec3f{10, 0, 0}));
  // (8, 1, 0) is about 2.2 mm from (10, 0, 0) and 8.1 mm from the origin.
  EXPECT_EQ(*grid.lookup({8, 1, 0}), (Vec3f{10, 0, 0}));
  // (0, 26, 2) is about 4.5 mm from (0, 30, 0) and 26.1 mm from the origin.
  EXPECT_EQ(*grid.lookup({0, 26, 2}), (Vec3f{0, 30, 0}));
  EXPECT_EQ(*grid.lookup({-1e9f, -1e9f, -1e9f}), (Vec3f{0, 0, 0}));  // clamped into the grid
  // A NaN query still answers a point, not null.
  EXPECT_EQ(*grid.lookup({NAN, NAN, NAN}), (Vec3f{0, 0, 0}));
}

TEST(NearGrid, GrowsItsCellsToStayWithinEightMillionAndRefusesEndlessExtents) {
  // 100^3 = 1000000 cells fit under 8000000, so the cell stays at 1 mm.
  EXPECT_EQ(*NearGrid::cell_size({100, 100, 100}), 1.0);
  const double cell = *NearGrid::cell_size({1000, 1000, 1000});
  // The size is the first step of 1.25 that fits: ceil(1250 / cell) equals ceil(1000 / (cell /
  // 1.25)), the count one step smaller, which must exceed the limit.
  EXPECT_LE(std::ceil(1000 / cell) * std::ceil(1000 / cell) * std::ceil(1000 / cell), 8000000);
  EXPECT_GT(std::ceil(1250 / cell) * std::ceil(1250 / cell) * std::ceil(1250 / cell), 8000000);
  // Extents that no cell size brings under the limit end at once instead of looping.
  EXPECT_FALSE(NearGrid::cell_size({INFINITY, 10, 10}));
  EXPECT_FALSE(NearGrid::cell_size({NAN, 10, 10}));
  // Points placed out of float range are left out; the finite ones still make the grid.
  const NearGrid grid(std::vector<float>{0, 0, 0, INFINITY, 0, 0, NAN, 1, 1});
  // Only the origin survives the infinite and NaN points, so it answers the lookup.
  EXPECT_EQ(*grid.lookup({5, 5, 5}), (Vec3f{0, 0, 0}));
  EXPECT_EQ(NearGrid(std::vector<float>{INFINITY, 0, 0}).lookup({0, 0, 0}), nullptr);
  // Points spread as far as floats go still give a size.
  EXPECT_GT(*NearGrid::cell_size({6.8e38, 40, 40}), 1e31);
}

// ---- ICP and scan-to-scan ----

TEST(Icp, IdenticalSetsMeasureZeroAndASmallMoveComesBack) {
  const Mesh surface = lumpy_surface(60, 80);
  const KdTree tree(surface.positions);
  // 61 x 80 = 4880 vertices is under 6000, so thin keeps all of them.
  const auto sample = thin(surface.positions, 6000);
  // Source and target are the same points, so from the identity every distance is 0.
  const Match same = icp(sample, tree, {}, 0.7, 60);
  EXPECT_EQ(same.delta, 0);
  EXPECT_EQ(same.fitness, 1);
  const Rigid nudge = known_pose(0.8, -0.5, 0.4, 0.03, {1, 2, 0.5});
  const Match back = icp(sample, tree, nudge, 0.7, 60);
  // The truth is the identity, since source and target are one surface.
  EXPECT_LT(mean_error(surface.positions, back.pose, {}), 1e-4);
  EXPECT_EQ(back.fitness, 1);
  // Stopped after one round the fit has not arrived.
  EXPECT_GT(mean_error(surface.positions, icp(sample, tree, nudge, 0.7, 1).pose, {}), 0.01);
  const Match nothing = measured(sample, KdTree({}), {}, 10);
  EXPECT_EQ(nothing.delta, kNothingMeasured);
  EXPECT_EQ(nothing.fitness, 0);
}

TEST(MatchMeshes, PlacesAMovedCopyFromAnyStart) {
  const Mesh surface = lumpy_surface(50, 70);
  const Rigid truth = known_pose(35, -20, 12, 2.4, {0.3, -0.8, 0.5});
  const std::vector<float> target = moved(surface.positions, truth);
  // Runs from the identity and from a start 50 mm and 1 rad away.
  for (const Rigid& start : {Rigid{}, known_pose(-50, 10, 0, 1.0, {0, 1, 0})}) {
    const auto found = match_meshes(surface.positions, target, start);
    ASSERT_TRUE(found);
    EXPECT_LT(mean_error(surface.positions, found->pose, truth), 1e-3);
    EXPECT_LT(found->delta, 1e-3);
    EXPECT_EQ(found->fitness, 1);
  }
  // Identical sets: delta 0 and fitness 1 whichever candidate wins.
  const auto same = match_meshes(surface.positions, surface.positions, known_pose(3, 0, 0, 0.2, {0, 0, 1}));
  ASSERT_TRUE(same);
  EXPECT_EQ(same->delta, 0);
  EXPECT_EQ(same->fitness, 1);
  // 27 floats are 9 vertices, one short of the 10 that match_meshes needs.
  EXPECT_FALSE(match_meshes(std::span(surface.positions).first(27), target, {}));
}

TEST(MatchMeshes, AnswersTheSameOnOneAndTwoThreads) {
  const Mesh surface = lumpy_surface(40, 50);
  const std::vector<float> target = moved(surface.positions, known_pose(5, 8, -3, 0.9, {1, 1, 1}));
  std::vector<std::array<double, 14>> answers;
  // The first answer is computed without start_pool and the second after start_pool(1); stop_pool
  // follows each.
  for (unsigned threads : {0u, 1u}) {
    std::string error;
    if (threads) ASSERT_TRUE(start_pool(threads, error)) << error;
    answers.push_back(match_meshes(surface.positions, target, {})->numbers());
    stop_pool();
  }
  // Equality of all 14 numbers: the pool must not change a single bit.
  EXPECT_EQ(answers[0], answers[1]);
}

TEST(Region, KeepsTheVerticesNearAMarkOrTheOthers) {
  const std::vector<float> vertices{0, 0, 0, 1, 0, 0, 2, 0, 0, 5, 5, 5};
  const std::vector<Vec3> marks{{5, 5, 4}, {0.5, 0, 0}};
  // (5,5,4) is 1 from (5,5,5), and (0.5,0,0) is 0.5 from both (0,0,0) and (1,0,0); (2,0,0), 1.5
  // away, is dropped.
  EXPECT_EQ(region(vertices, marks, 1.0, false), (std::vector<float>{0, 0, 0, 1, 0, 0, 5, 5, 5}));
  EXPECT_EQ(region(vertices, marks, 1.0, true), (std::vector<float>{2, 0, 0}));
  EXPECT_EQ(region(vertices, marks, 0.5, false), (std::vector<float>{0, 0, 0, 1, 0, 0}));  // on the radius counts
  // No marks keep every vertex, whatever the radius.
  EXPECT_EQ(region(vertices, {}, 0, false), vertices);
}

TEST(BestFit, PullsANearbyScanOntoTheSurfaceAndRefusesOneTooFar) {
  const Mesh surface = lumpy_surface(60, 80);
  // Well under a millimetre of shift and 0.01 rad of turn.
  const Rigid slip = known_pose(0.3, 0.2, -0.25, 0.01, {0, 1, 0});
  const auto found = best_fit(surface.positions, surface.positions, surface.normals, slip);
  ASSERT_TRUE(found);
  EXPECT_LT(mean_error(surface.positions, found->pose, {}), 0.02);
  EXPECT_GT(found->fitness, 0.95);
  // Lifted 60 mm along z, too few sample points come within 1 mm, so there is no fit.
  EXPECT_FALSE(best_fit(surface.positions, surface.positions, surface.normals, known_pose(0, 0, 60, 0, {0, 0, 1})));
}

TEST(MatchRegions, PairedMarksWithTooSmallARegionAnswerTheMarkFitWithoutAMeasure) {
  const Mesh surface = lumpy_surface(40, 60);
  const Rigid truth = known_pose(4, -2, 1, 0.2, {0, 0, 1});
  const std::vector<float> target = moved(surface.positions, truth);
  // Two marks, so fit_points takes its two-pair path.
  const std::vector<Vec3> from{lump_point(1.0, 0.5), lump_point(2.0, 3.5)};
  const std::vector<Vec3> to{truth.apply(from[0]), truth.apply(from[1])};
  // At radius 0.01 mm around marks that are not mesh vertices, the regions hold fewer than 3
  // vertices.
  RegionMatch request{surface.positions, target, surface.normals, from, to, 0.01, false, false, true, {}};
  const auto small = match_regions(request);
  ASSERT_TRUE(small);
  EXPECT_TRUE(std::isnan(small->delta));
  EXPECT_EQ(small->fitness, 0);
  request.radius = 8;  // regions of many vertices: the mark fit is refined by ICP
  const auto refined = match_regions(request);
  ASSERT_TRUE(refined);
  // A delta below 0.01 mm shows that ICP ran over the regions rather than leaving the bare mark
  // fit.
  EXPECT_LT(refined->delta, 0.01);
  EXPECT_LT(mean_error(surface.positions, refined->pose, truth), 0.05);
  request.target_marks = {};  // marks on one side only: nothing to pair
  EXPECT_FALSE(match_regions(request));
}

}  // namespace
}  // namespace vt
