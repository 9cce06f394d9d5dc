// The surface operations on small built meshes: connectivity, small pieces, simplification,
// remeshing, analysis and repair, hole filling (including loops that cross themselves), offsets,
// field splits, caps, closest points, and answers that do not depend on the thread count.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "base/pool.h"
#include "meshops/box_tree.h"
#include "meshops/meshops.h"
#include "meshops/tests/shapes.h"

namespace vt {
namespace {

using testing::expect_sound;
using testing::grid;
using testing::shape_of;
using testing::sphere;

// Builds small meshes with the shapes helpers and checks each public operation against counts and
// geometry known in advance. Examples are triangle totals of joined spheres, perimeters of grid
// borders, smoothstep heights and areas of cut sheets. The two helpers measure a closed loop's
// perimeter and collect the set of border positions. Outputs and inputs are compared by that set
// to show a border did not move, even after vertices are renumbered. The last test runs several
// operations without a pool and then with pools of one and two threads, and requires identical
// positions and triangles.
double loop_length(const Work& work, const std::vector<uint32_t>& loop) {
  double length = 0;
  for (std::size_t i = 0; i < loop.size(); ++i) {
    const Vec3 &a = work.positions[loop[i]], &b = work.positions[loop[(i + 1) % loop.size()]];
    length += std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
  }
  return length;
}

// Positions rather than indices are compared, so outputs renumbered by compaction can still match
// their inputs.
std::set<Vec3> border_positions(const Work& work) {
  std::set<Vec3> found;
  const auto on_border = border(work, twins(work));
  for (std::size_t v = 0; v < work.vertex_count(); ++v)
    if (on_border[v]) found.insert(work.positions[v]);
  return found;
}

// ---- connectivity and pieces ----

TEST(Connectivity, TwinsBordersLoopsAndPieces) {
  const Work holed = testing::with_hole(grid(20), 10, 10, 4);
  const auto twin = twins(holed);
  const auto loops = loops_of(holed, twin);
  ASSERT_EQ(loops.size(), 2u);  // the outer border and the hole
  const double lengths[2] = {loop_length(holed, loops[0]), loop_length(holed, loops[1])};
  // The outer border is the longer loop; 80 is the perimeter of the grid's 20 by 20 outline.
  EXPECT_DOUBLE_EQ(std::max(lengths[0], lengths[1]), 80);
  for (const auto& loop : loops)
    for (std::size_t i = 0; i < loop.size(); ++i) {  // consecutive loop vertices share a border edge
      const uint32_t a = loop[i], b = loop[(i + 1) % loop.size()];
      bool found = false;
      // A brute-force search over every half-edge for a border half-edge from a to b in the loop's
      // own direction.
      for (uint32_t e = 0; e < twin.size(); ++e) {
        const Triangle& t = holed.triangles[e / 3];
        found = found || (twin[e] == kBorderEdge && t[e % 3] == a && t[(e % 3 + 1) % 3] == b);
      }
      EXPECT_TRUE(found) << a << "->" << b;
    }
  // A third triangle on one edge makes that edge non-manifold on all three.
  Work fin = grid(1);
  fin.positions.push_back({0.5, 0.5, 1});
  fin.triangles.push_back({0, 3, 4});
  const auto fin_twins = twins(fin);
  EXPECT_EQ(std::count(fin_twins.begin(), fin_twins.end(), kNonManifoldEdge), 3);
  // Pieces are numbered by their first triangle.
  const Work two = testing::joined(sphere(0), sphere(1, 3, {30, 0, 0}));
  const Pieces found = components(two);
  // Sizes are listed in piece order: the first joined sphere is piece 0 with 20 triangles, the
  // last is piece 1.
  EXPECT_EQ(found.sizes, (std::vector<uint32_t>{20, 80}));
  EXPECT_EQ(found.of_triangle.front(), 0u);
  EXPECT_EQ(found.of_triangle.back(), 1u);
  EXPECT_EQ(neighbours(sphere(0)).of(0).size(), 5u);
  // The two triangles of grid(1) give six half-edges: four unit sides and the diagonal √2 twice.
  EXPECT_NEAR(mean_edge(grid(1)), (4 + 2 * std::sqrt(2.0)) / 6, 1e-12);
}

TEST(Pieces, SmallPiecesGoByRatioOfTheLargest) {
  // Pieces of 320, 80 and 20 triangles; a piece exactly at the threshold stays.
  const Work three = testing::joined(testing::joined(sphere(2), sphere(1, 3, {30, 0, 0})), sphere(0, 2, {-30, 0, 0}));
  struct Case {
    double ratio;
    std::size_t left;
  };
  // The ratio is a percentage of the largest piece, 320. At 25 the threshold is 80, so the 80
  // stays and the 20 goes, leaving 400. At 6.25 the threshold is 20 and everything stays. At 6.3
  // the threshold is 20.16 and the 20 goes. At 100 only the 320 remains. Zero and negative ratios
  // remove nothing.
  for (const Case c : {Case{0, 420}, Case{25, 400}, Case{6.25, 420}, Case{6.3, 400}, Case{100, 320}, Case{-5, 420}}) {
    EXPECT_EQ(remove_isolated(three, c.ratio).triangle_count(), c.left) << c.ratio;
    EXPECT_EQ(isolated_faces(three, c.ratio).size(), 420 - c.left) << c.ratio;
  }
  // 162 and 42 are the vertex counts of the two spheres that remain.
  EXPECT_EQ(remove_isolated(three, 25).vertex_count(), 162u + 42u);  // only the vertices still used
  const auto apart = pieces(three);
  ASSERT_EQ(apart.size(), 3u);
  // Pieces come in first-triangle order, so the last is the 20-triangle sphere with its 12
  // vertices.
  EXPECT_EQ(apart[2].triangle_count(), 20u);
  EXPECT_EQ(apart[2].vertex_count(), 12u);
  EXPECT_TRUE(shape_of(apart[1]).closed());
}

// ---- simplification ----

TEST(Simplify, StrengthSetsTheTriangleTargetAndTheBorderStays) {
  const Work ball = sphere(4);
  // Strength 0 makes the target equal the triangle count, so the input comes back as is.
  const Work same = simplify(ball, 0);
  EXPECT_EQ(same.triangles, ball.triangles);
  const Work half = simplify(ball, 50);
  EXPECT_EQ(half.triangle_count(), ball.triangle_count() / 2);
  EXPECT_TRUE(shape_of(half).closed());
  EXPECT_LT(hausdorff(half, ball), 0.1);
  const Work most = simplify(ball, 100);
  EXPECT_TRUE(shape_of(most).closed());
  EXPECT_GE(most.triangle_count(), 4u);
  // Strength 100 aims at zero and stops when a pass collapses nothing, with a closed shape of at
  // least four triangles left.
  EXPECT_LT(most.triangle_count(), ball.triangle_count() / 20);
  EXPECT_GT(testing::volume6(most), 0);  // still facing outwards

  const Work holed = testing::with_hole(grid(30, 0.5), 7.5, 7.5, 3);
  const Work lighter = simplify(holed, 80);
  expect_sound(lighter, "grid");
  // Border vertices never move and edges with both ends on the border never collapse, so the set
  // of border positions is unchanged.
  EXPECT_EQ(border_positions(lighter), border_positions(holed));
  EXPECT_EQ(shape_of(lighter).loops, 2u);
  EXPECT_EQ(shape_of(lighter).non_manifold_edges, 0u);
  EXPECT_LT(lighter.triangle_count(), holed.triangle_count() / 2);
}

// ---- remeshing ----

TEST(Remesh, EdgesApproachTheTargetOnTheSurfaceAndTheBorderStays) {
  const Work ball = sphere(3);
  const Work even = remesh(ball, true, 1.0);
  expect_sound(even, "sphere");
  EXPECT_TRUE(shape_of(even).closed());
  // The mean edge must lie within 0.2 of the requested 1.0 and each vertex within 0.1 of radius
  // 10.
  EXPECT_NEAR(mean_edge(even), 1.0, 0.2);
  for (const Vec3& p : even.positions) EXPECT_NEAR(std::hypot(p[0], p[1], p[2]), 10, 0.1);
  EXPECT_LT(hausdorff(even, ball), 0.2);

  const Work holed = testing::with_hole(grid(24, 0.5), 6, 6, 2.5);
  // A second remesh with the flag still leaves the original border positions in place.
  const Work once = remesh(holed, true), twice = remesh(once, true);
  EXPECT_EQ(border_positions(once), border_positions(holed));
  EXPECT_EQ(border_positions(twice), border_positions(holed));
  EXPECT_EQ(shape_of(twice).loops, 2u);
  for (const Vec3& p : twice.positions) EXPECT_NEAR(p[2], 0, 1e-9);  // projected onto the plane
  // Without the flag the border may move but stays on the input's plane and outline.
  const Work free = remesh(holed, false, 1.0);
  expect_sound(free, "free border");
  EXPECT_EQ(shape_of(free).loops, 2u);
  for (const Vec3& p : free.positions) EXPECT_NEAR(p[2], 0, 1e-9);
  // Nothing to remesh: the input comes back.
  Work lone;
  lone.positions = {{0, 0, 0}};
  EXPECT_EQ(remesh(lone, true).positions, lone.positions);
}

// ---- analysis and repair ----

TEST(Analyse, FindsEachKindOfDefect) {
  Work ball = sphere(1);
  for (uint32_t t : {3u, 10u, 50u}) std::swap(ball.triangles[t][1], ball.triangles[t][2]);
  // Exactly the three flipped triangles are reported, in index order.
  EXPECT_EQ(analyse(ball).inverted_faces, (std::vector<uint32_t>{3, 10, 50}));
  Work inside_out = testing::sphere(1);
  for (Triangle& t : inside_out.triangles) std::swap(t[1], t[2]);
  // With every face flipped, all 80 are reported, not just those that disagree with neighbours.
  EXPECT_EQ(inverted_faces(inside_out, twins(inside_out)).size(), 80u);

  const Defects clean = analyse(sphere(2));
  EXPECT_TRUE(clean.non_manifold_edges.empty() && clean.inverted_faces.empty() && clean.self_intersecting_faces.empty() &&
              clean.high_curvature_areas.empty() && clean.creased_edges.empty() && clean.small_holes.empty());

  // The spheres' centres are 5 apart, so they overlap; indices below 80 belong to the first
  // sphere. At 25 apart nothing crosses.
  const Work overlapping = testing::joined(sphere(1), sphere(1, 10, {5, 0, 0}));
  const auto crossing = self_intersections(overlapping);
  EXPECT_FALSE(crossing.empty());
  EXPECT_TRUE(std::any_of(crossing.begin(), crossing.end(), [](uint32_t t) { return t < 80; }));
  EXPECT_TRUE(std::any_of(crossing.begin(), crossing.end(), [](uint32_t t) { return t >= 80; }));
  EXPECT_TRUE(self_intersections(testing::joined(sphere(1), sphere(1, 10, {25, 0, 0}))).empty());

  // A cube's corners each lack a quarter turn (1.57 rad): one area of all eight.
  Work cube;
  // Bits 0, 1 and 2 of i give x, y and z.
  for (int i = 0; i < 8; ++i) cube.positions.push_back({double(i & 1), double(i >> 1 & 1), double(i >> 2 & 1)});
  cube.triangles = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                    {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
  ASSERT_TRUE(shape_of(cube).closed());
  const auto areas = analyse(cube).high_curvature_areas;
  ASSERT_EQ(areas.size(), 1u);
  EXPECT_EQ(areas[0].size(), 8u);

  Work folded;
  // The second triangle folds back almost onto the first across edge 0-1, the only edge reported
  // as creased.
  folded.positions = {{0, 0, 0}, {1, 0, 0}, {0.5, 1, 0}, {0.5, 1, 0.1}};
  folded.triangles = {{0, 1, 2}, {1, 0, 3}};
  EXPECT_EQ(analyse(folded).creased_edges, (std::vector<std::array<uint32_t, 2>>{{0, 1}}));

  Work fin = grid(1);
  fin.positions.push_back({0.5, 0.5, 1});
  fin.triangles.push_back({0, 3, 4});
  EXPECT_EQ(analyse(fin).non_manifold_edges, (std::vector<std::array<uint32_t, 2>>{{0, 3}}));

  const Work scan = testing::with_hole(grid(40, 0.5), 10, 10, 1.5);
  const auto small = analyse(scan).small_holes;
  ASSERT_EQ(small.size(), 1u);
  EXPECT_LT(loop_length(scan, small[0]), 14);
}

TEST(Repair, EachFlagMendsItsDefect) {
  // Small holes only: the hole closes, the outer border of the "scan" stays.
  const Work scan = testing::with_hole(grid(40, 0.5), 10, 10, 1.5);
  const Work mended = repair(scan, kRepairSmallHoles);
  EXPECT_EQ(shape_of(mended).loops, 1u);
  EXPECT_EQ(shape_of(mended).non_manifold_edges, 0u);
  // A hole centred far off the grid cuts nothing, so this is the plain grid's outer border alone.
  EXPECT_EQ(border_positions(mended), border_positions(testing::with_hole(grid(40, 0.5), -100, -100, 1)));

  Work ball = sphere(1);
  for (uint32_t t : {3u, 10u}) std::swap(ball.triangles[t][1], ball.triangles[t][2]);
  EXPECT_TRUE(analyse(repair(ball, kRepairInvertedOrientation)).inverted_faces.empty());

  Work fin = grid(1);
  fin.positions.push_back({0.5, 0.5, 1});
  fin.triangles.push_back({0, 3, 4});
  EXPECT_EQ(shape_of(repair(fin, kRepairNonManifoldEdges)).non_manifold_edges, 0u);

  const Work overlapping = testing::joined(sphere(1), sphere(1, 10, {5, 0, 0}));
  EXPECT_TRUE(self_intersections(repair(overlapping, kRepairSelfIntersections)).empty());

  // Smoothing softens a spike: its tip comes down.
  Work spiky = sphere(2);
  // Doubling vertex 0 pushes it twice as far from the centre as the sphere's other vertices. The
  // smoothed tip must come back below 15, with triangles unchanged because smoothing only moves
  // vertices.
  spiky.positions[0] = {spiky.positions[0][0] * 2, spiky.positions[0][1] * 2, spiky.positions[0][2] * 2};
  ASSERT_FALSE(analyse(spiky).high_curvature_areas.empty());
  const Work soft = repair(spiky, kRepairHighCurvature);
  EXPECT_LT(std::hypot(soft.positions[0][0], soft.positions[0][1], soft.positions[0][2]), 15);
  EXPECT_EQ(soft.triangles, spiky.triangles);
}

// ---- holes ----

TEST(Fill, FlatCurvedAndRoundPatches) {
  const Work holed = testing::with_hole(grid(40, 0.5), 10, 10, 4);
  const auto loops = loops_of(holed, twins(holed));
  // The hole is the shorter of the two loops.
  const auto hole = *std::min_element(loops.begin(), loops.end(), [](const auto& a, const auto& b) { return a.size() < b.size(); });
  for (FillKind kind : {FillKind::flat, FillKind::curved, FillKind::round}) {
    const Filled filled = fill_loop(holed, hole, kind);
    ASSERT_TRUE(filled.patched);
    const Work& out = filled.mesh;
    expect_sound(out, "fill");
    EXPECT_EQ(shape_of(out).loops, 1u);
    EXPECT_EQ(shape_of(out).non_manifold_edges, 0u);
    EXPECT_GT(out.vertex_count(), holed.vertex_count() + 20);  // refined to the border's scale
    // Original vertices keep their index and position; the patch's vertices are appended.
    for (std::size_t v = 0; v < holed.vertex_count(); ++v) EXPECT_EQ(out.positions[v], holed.positions[v]);
    double highest = 0;
    for (std::size_t v = holed.vertex_count(); v < out.vertex_count(); ++v) highest = std::max(highest, std::abs(out.positions[v][2]));
    if (kind != FillKind::round) {
      EXPECT_LT(highest, 1e-9);  // a planar loop gives a flat patch
    } else {
      // The round patch bulges between 0.8 and 1.5 on the hole of radius 4, and never below the
      // plane.
      EXPECT_GT(highest, 0.8);  // a quarter of the hole's radius, outwards (+z, the side the grid faces)
      EXPECT_LT(highest, 1.5);
      for (std::size_t v = holed.vertex_count(); v < out.vertex_count(); ++v) EXPECT_GE(out.positions[v][2], -1e-9);
    }
    for (std::size_t t = holed.triangle_count(); t < out.triangle_count(); ++t) {  // facing the grid's way (+z)
      const Triangle& tri = out.triangles[t];
      const Vec3 &a = out.positions[tri[0]], &b = out.positions[tri[1]], &c = out.positions[tri[2]];
      // A positive z component of the 2-D cross product means counter-clockwise seen from +z.
      EXPECT_GT((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]), 0);
    }
  }
  // A curved fill closes a sphere's cut-off cap near the sphere.
  Work ball = sphere(3);
  Work capless = ball;
  capless.triangles.clear();
  for (const Triangle& t : ball.triangles)
    if (ball.positions[t[0]][2] + ball.positions[t[1]][2] + ball.positions[t[2]][2] < 3 * 8) capless.triangles.push_back(t);
  const auto cut = loops_of(capless, twins(capless));
  ASSERT_EQ(cut.size(), 1u);
  const Work closed = fill_loop(capless, cut[0], FillKind::curved).mesh;
  EXPECT_TRUE(shape_of(closed).closed());
  EXPECT_GT(testing::volume6(closed), 0);
  for (std::size_t v = capless.vertex_count(); v < closed.vertex_count(); ++v) {
    const Vec3& p = closed.positions[v];
    // Patch vertices must stay above the cut and within 1.0 of the radius.
    EXPECT_GT(p[2], 7.5);
    EXPECT_NEAR(std::hypot(p[0], p[1], p[2]), 10, 1.0);
  }
}

TEST(Fill, LoopsThatCrossThemselvesStillGiveASoundPatch) {
  // A figure-of-eight loop with no triangles around it: its outline crosses itself in any plane.
  Work eight;
  const int n = 16;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * i / n;
    // x traces one loop while y traces two, which gives the figure-of-eight outline.
    eight.positions.push_back({10 * std::sin(a), 5 * std::sin(2 * a), 0.3 * std::cos(a)});
  }
  std::vector<uint32_t> loop(n);
  for (int i = 0; i < n; ++i) loop[i] = uint32_t(i);
  for (FillKind kind : {FillKind::flat, FillKind::curved, FillKind::round}) {
    const Filled filled = fill_loop(eight, loop, kind);
    ASSERT_TRUE(filled.patched);
    expect_sound(filled.mesh, "eight");
    const auto shape = shape_of(filled.mesh);
    EXPECT_EQ(shape.non_manifold_edges, 0u);
    // The mesh has no triangles but the patch, so its border is the loop itself.
    EXPECT_EQ(shape.border_edges, std::size_t(n));  // the loop, each edge once
    EXPECT_EQ(shape.loops, 1u);
    for (const Triangle& t : filled.mesh.triangles) EXPECT_FALSE(t[0] == t[1] || t[1] == t[2] || t[0] == t[2]);
  }
  // Ear clipping alone: n - 2 triangles of a self-crossing polygon, counter-clockwise for a convex one.
  std::vector<std::array<double, 2>> bowtie{{0, 0}, {2, 2}, {2, 0}, {0, 2}};
  const auto bowtie_triangles = ear_clip(bowtie);
  ASSERT_TRUE(bowtie_triangles);
  // Even a bowtie gives 4 - 2 triangles.
  EXPECT_EQ(bowtie_triangles->size(), 2u);
  std::vector<std::array<double, 2>> square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const auto square_triangles = ear_clip(square);
  ASSERT_TRUE(square_triangles);
  for (const Triangle& t : *square_triangles) {
    const auto &a = square[t[0]], &b = square[t[1]], &c = square[t[2]];
    EXPECT_GT((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]), 0);
  }
  // Where both diagonals of a four-vertex loop are edges of the mesh already, the hole is left.
  Work crossed;
  crossed.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, 0.5, 1}, {0.5, 0.5, -1}};
  // The two triangles already hold both diagonals, 0-2 and 1-3. Any triangulation of the square
  // would reuse one of them, so nothing is added and the mesh is unchanged.
  crossed.triangles = {{0, 2, 4}, {1, 3, 5}};
  const Filled refused = fill_loop(crossed, std::vector<uint32_t>{0, 1, 2, 3}, FillKind::flat);
  EXPECT_FALSE(refused.patched);
  EXPECT_EQ(refused.mesh.triangles, crossed.triangles);
}

TEST(Caps, CloseEveryBorderFacingOutwards) {
  Work open = testing::tube(24, 6, 5, 12);
  const auto closing = caps(open);
  // Each of the two end loops closes with 24 - 2 triangles.
  EXPECT_EQ(closing.size(), 2u * 22);
  open.triangles.insert(open.triangles.end(), closing.begin(), closing.end());
  EXPECT_TRUE(shape_of(open).closed());
  EXPECT_GT(testing::volume6(open), 0);
}

// ---- painted areas and fields ----

TEST(Offset, PaintedVerticesMoveFullyAndTheTransitionSmoothly) {
  const Work sheet = grid(20, 0.25);  // faces +z
  std::vector<uint8_t> painted(sheet.vertex_count(), 0);
  // Rows hold 21 vertices, so index j * 21 is the vertex at i = 0 of row j.
  for (int j = 0; j <= 20; ++j) painted[std::size_t(j * 21)] = 1;  // the column x = 0
  const OffsetResult moved = offset_painted(sheet, painted, 0.5, 1.5, false);
  auto height = [&](int i, int j) { return moved.mesh.positions[std::size_t(j * 21 + i)][2]; };
  EXPECT_NEAR(height(0, 10), 0.5, 1e-12);
  // With spacing 0.25, i = 3 lies 0.75 from the column, halfway through the 1.5 transition.
  // Smoothstep(0.5) = 0.5 of the 0.5 offset gives 0.25.
  EXPECT_NEAR(height(3, 10), 0.25, 1e-12);  // 0.75 mm away: smoothstep(0.5) = 0.5
  EXPECT_NEAR(height(6, 10), 0.0, 1e-12);   // at the transition's end
  EXPECT_EQ(moved.mesh.triangles, sheet.triangles);
  EXPECT_FALSE(moved.part);
  // A zero transition moves only the painted vertices.
  const OffsetResult still = offset_painted(sheet, painted, 0.5, 0, false);
  EXPECT_NEAR(still.mesh.positions[1][2], 0, 1e-12);
  // With the last flag set, the painted area goes to part and the remaining mesh stays flat.
  const OffsetResult apart = offset_painted(sheet, painted, 0.5, 1.5, true);
  ASSERT_TRUE(apart.part);
  EXPECT_EQ(apart.mesh.triangle_count() + apart.part->triangle_count(), sheet.triangle_count());
  for (const Vec3& p : apart.mesh.positions) EXPECT_EQ(p[2], 0);
  // Within 0.3 of the origin lie (0,0), (0.25,0) and (0,0.25); (0.25,0.25) is 0.354 away. A
  // direction against the sheet's +z facing finds none.
  EXPECT_EQ(vertices_near(sheet, {0, 0, 0}, 0.3, {0, 0, 0}).size(), 3u);
  EXPECT_TRUE(vertices_near(sheet, {0, 0, 0}, 0.3, {0, 0, -1}).empty());
}

TEST(SplitByField, CutsAlongTheZeroLevel) {
  const Work sheet = grid(10, 1);
  std::vector<double> field;
  // With integer coordinates, x + 0.3 y lands only on tenths, so the level 4.35 never falls on a
  // vertex.
  for (const Vec3& p : sheet.positions) field.push_back(p[0] + 0.3 * p[1] - 4.35);
  const SplitMesh split = split_by_field(sheet, field);
  expect_sound(split.mesh, "split");
  EXPECT_EQ(split.parent.size(), split.mesh.triangle_count());
  for (std::size_t v = sheet.vertex_count(); v < split.mesh.vertex_count(); ++v) {
    const Vec3& p = split.mesh.positions[v];
    EXPECT_NEAR(p[0] + 0.3 * p[1] - 4.35, 0, 1e-12);
  }
  EXPECT_EQ(shape_of(split.mesh).non_manifold_edges, 0u);
  const KeptPart parts = keep_positive(sheet, field, true);
  auto area = [](const Work& work) {
    double sum = 0;
    for (const Triangle& t : work.triangles) {
      const Vec3 &a = work.positions[t[0]], &b = work.positions[t[1]], &c = work.positions[t[2]];
      sum += 0.5 * std::abs((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]));
    }
    return sum;
  };
  // Kept and cut areas must add up to the 10 by 10 sheet.
  EXPECT_NEAR(area(parts.kept) + area(parts.cut), 100, 1e-9);
  for (const Vec3& p : parts.kept.positions) EXPECT_GE(p[0] + 0.3 * p[1] - 4.35, -1e-12);
  EXPECT_EQ(shape_of(parts.kept).loops, 1u);
}

// ---- closest points ----

TEST(Snap, ClosestPointAndNormalByALocalWalk) {
  const Work ball = sphere(3);
  const Snap snap(ball);
  const BoxTree tree(ball);
  for (const Vec3& query : std::vector<Vec3>{{0, 0, 20}, {3, -4, 1}, {-7, 7, 7}}) {
    const auto hit = snap.closest(query);
    ASSERT_TRUE(hit && hit->normal);
    const double r = std::hypot(hit->point[0], hit->point[1], hit->point[2]);
    EXPECT_NEAR(r, 10, 0.05);
    const double q = std::hypot(query[0], query[1], query[2]);
    // The box tree's answer serves as the exact reference for the walk.
    const auto exact = tree.closest(query);  // the walk finds the exact closest point
    for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(hit->point[axis], exact.point[axis], 1e-9);
    // On a sphere the normal must point nearly along the query's direction from the centre.
    EXPECT_GT((*hit->normal)[0] * query[0] / q + (*hit->normal)[1] * query[1] / q + (*hit->normal)[2] * query[2] / q, 0.99);
  }
  // An empty surface gives no hit. A lone vertex gives itself, with no normal.
  EXPECT_FALSE(Snap(Work{}).closest({0, 0, 0}));
  Work loose;
  loose.positions = {{1, 2, 3}};
  const auto alone = Snap(loose).closest({0, 0, 0});
  ASSERT_TRUE(alone);
  EXPECT_EQ(alone->point, (Vec3{1, 2, 3}));
  EXPECT_FALSE(alone->normal);
}

// ---- threads ----

TEST(Threads, AnswersDoNotDependOnTheThreadCount) {
  const Work scan = testing::with_hole(grid(40, 0.5), 10, 10, 2);
  Work bumpy = sphere(4);
  for (std::size_t v = 0; v < bumpy.vertex_count(); ++v)
    for (double& value : bumpy.positions[v]) value *= 1 + 0.02 * std::sin(double(v));
  auto run = [&] {
    // 63 sets the six lowest repair flag bits at once.
    std::vector<Work> out{simplify(bumpy, 60), remesh(bumpy, true), repair(scan, 63), fill_loops(scan, loops_of(scan, twins(scan)), FillKind::round).mesh};
    return out;
  };
  const auto alone = run();
  for (unsigned threads : {1u, 2u}) {
    std::string error;
    // Runs with one and with two pool threads must match the run without a pool, position for
    // position and triangle for triangle.
    ASSERT_TRUE(start_pool(threads, error)) << error;
    const auto pooled = run();
    stop_pool();
    for (std::size_t i = 0; i < alone.size(); ++i) {
      EXPECT_EQ(pooled[i].positions, alone[i].positions) << i;
      EXPECT_EQ(pooled[i].triangles, alone[i].triangles) << i;
    }
  }
}

}  // namespace
}  // namespace vt
