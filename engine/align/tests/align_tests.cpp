// Scans against the CT: samples, targets, edge agreement, climbs and scoring on a synthetic
// block, and the automatic placement and refinement of the phantom's two scans.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "align/align.h"
#include "align/tests/phantom_scans.h"
#include "base/pool.h"
#include "mesh/mesh.h"
#include "register/tests/surfaces.h"
#include "resample/vec3_math.h"
#include "wasm/abi.h"
#include "wasm/arch_exports.h"
#include "wasm/register_exports.h"
#include "wasm/state.h"

namespace vt {
namespace {

using testing::PhantomCase;

std::string result_text() { return std::string(reinterpret_cast<const char*>(vt_result_ptr()), vt_result_len()); }

std::vector<double> result_numbers() {
  std::vector<double> numbers(vt_result_len() / sizeof(double));
  std::memcpy(numbers.data(), vt_result_ptr(), numbers.size() * sizeof(double));
  return numbers;
}

Rigid pose_at(const std::vector<double>& numbers, std::size_t scan) {
  return Rigid::from_numbers(std::span(numbers).subspan(14 * scan, 12));
}

// ---- samples and targets ----

TEST(Oriented, ThinsByTheStepRuleAndSkipsVerticesWithoutANormal) {
  std::vector<float> positions, normals;
  for (int i = 0; i < 10; ++i) {
    positions.insert(positions.end(), {float(i), 0, 0});
    if (i == 4) normals.insert(normals.end(), {0, 0, 0});
    else normals.insert(normals.end(), {0, 0, 2});
  }
  const Oriented three = Oriented::thin(positions, normals, 3);  // step 3: vertices 0, 3, 6, 9
  ASSERT_EQ(three.size(), 4u);
  EXPECT_EQ(three.positions[1][0], 3);
  EXPECT_EQ(three.normals[1], (Vec3{0, 0, 1}));
  const Oriented two = Oriented::thin(positions, normals, 4);  // step 2: 0, 2, 4 (no normal), 6, 8
  ASSERT_EQ(two.size(), 4u);
  EXPECT_EQ(two.positions[2][0], 6);
  EXPECT_EQ(Oriented::thin(positions, normals, 50).size(), 9u);  // every usable vertex
}

TEST(TargetFor, TakesEachJawsCurveAndBothForABite) {
  Arch mandible, maxilla;
  mandible.plane_normal = {0, 0, 1};
  mandible.points = {{0, 0, 0}, {1, 0, 0}};
  maxilla.plane_normal = {0, 0.6, 0.8};
  maxilla.points = {{0, 0, 10}};
  const std::array<std::optional<Arch>, 2> both{mandible, maxilla}, lower_only{mandible, std::nullopt};
  EXPECT_EQ(target_for(JawKind::upper, both)->normal, maxilla.plane_normal);
  EXPECT_EQ(target_for(JawKind::lower, both)->points, mandible.points);
  const auto bite = target_for(jaw_kind(0), both);
  EXPECT_EQ(bite->normal, mandible.plane_normal);
  EXPECT_EQ(bite->points, (std::vector<Vec3>{{0, 0, 0}, {1, 0, 0}, {0, 0, 10}}));
  EXPECT_FALSE(target_for(JawKind::upper, lower_only));
  EXPECT_EQ(target_for(jaw_kind(7), lower_only)->points, mandible.points);
  EXPECT_EQ(target_for(jaw_kind(7), {std::nullopt, maxilla})->points, maxilla.points);
  EXPECT_FALSE(target_for(JawKind::bite, {}));
  EXPECT_EQ(jaw_kind(1), JawKind::upper);
  EXPECT_EQ(jaw_kind(2), JawKind::lower);
}

// ---- a bright block in a dark CT ----

// A block of 2000 over -1000 with a soft edge, 0.5 mm voxels; and its surface as a scan with
// outward normals, in coordinates of its own (block centred at the origin).
struct Block {
  Volume ct;
  Mesh surface;
  Rigid truth;  // surface coordinates to patient mm
};

const Block& block() {
  static const Block b = [] {
    Block out;
    const Vec3 half{9, 6, 4}, centre{2.3, -1.7, 0.9};
    Volume& v = out.ct;
    v.dims = {60, 50, 40};
    v.spacing = {0.5, 0.5, 0.5};
    v.origin = {-12.5, -14, -9};
    v.voxels.resize(v.voxel_count());
    for (uint32_t z = 0; z < v.dims[2]; ++z)
      for (uint32_t y = 0; y < v.dims[1]; ++y)
        for (uint32_t x = 0; x < v.dims[0]; ++x) {
          const Vec3 p{v.origin[0] + 0.5 * x - centre[0], v.origin[1] + 0.5 * y - centre[1], v.origin[2] + 0.5 * z - centre[2]};
          double outside = -1e9;  // signed distance to the block (inside negative), good near faces
          for (int a = 0; a < 3; ++a) outside = std::max(outside, std::fabs(p[a]) - half[a]);
          v.voxels[v.index(x, y, z)] = int16_t(-1000 + 3000 * std::clamp(0.5 - outside / 0.5, 0.0, 1.0));
        }
    // Six faces on a 0.5 mm grid, each vertex with its face's normal.
    for (int a = 0; a < 3; ++a)
      for (double side : {-1.0, 1.0}) {
        const int b1 = (a + 1) % 3, b2 = (a + 2) % 3;
        for (double s = -half[b1] + 0.25; s < half[b1]; s += 0.5)
          for (double t = -half[b2] + 0.25; t < half[b2]; t += 0.5) {
            Vec3 p{}, n{};
            p[a] = side * half[a];
            p[b1] = s;
            p[b2] = t;
            n[a] = side;
            out.surface.positions.insert(out.surface.positions.end(), {float(p[0]), float(p[1]), float(p[2])});
            out.surface.normals.insert(out.surface.normals.end(), {float(n[0]), float(n[1]), float(n[2])});
          }
      }
    out.truth = {kIdentity3, centre};
    return out;
  }();
  return b;
}

ScanSurface block_scan() { return {block().surface.positions, block().surface.normals, JawKind::bite}; }

TEST(Agreement, IsHighOnTheEdgesAndFallsOffThem) {
  const Block& b = block();
  const Oriented sample = Oriented::thin(b.surface.positions, b.surface.normals, 4000);
  const double on = agreement(b.ct, sample, b.truth, 0.5);
  EXPECT_GT(on, 2000);
  EXPECT_LE(on, 2500);
  Rigid off = b.truth;
  off.translation[0] += 1.5;
  EXPECT_LT(agreement(b.ct, sample, off, 0.5), on - 300);
  Oriented inward = sample;
  for (Vec3& n : inward.normals) n = vec3::scale(n, -1);
  EXPECT_LT(agreement(b.ct, inward, b.truth, 0.5), -400);  // darker inside: clamped at -500
  EXPECT_EQ(agreement(b.ct, Oriented{}, b.truth, 0.5), 0);
}

TEST(Climb, ReturnsToTheBlockFromAMovedAndTurnedStart) {
  const Block& b = block();
  const Oriented sample = Oriented::thin(b.surface.positions, b.surface.normals, 1200);
  const Rigid start = testing::perturbed(b.truth, b.surface, {1.2, -0.8, 0.6}, 4, {1, 2, 3});
  const Scored settled = settle(b.ct, sample, start);
  const Scored fine = climb(b.ct, sample, settled.pose, 0.25, 0.5);
  EXPECT_GT(testing::vertex_error(b.surface, start, b.truth), 1.5);
  EXPECT_LT(testing::vertex_error(b.surface, fine.pose, b.truth), 0.1);
  EXPECT_GE(fine.score, settled.score);
  EXPECT_GT(settled.score, agreement(b.ct, sample, start, 0.5));
}

TEST(FitOf, MeasuresTheOffsetsFromTheEdgesAndNothingOffThem) {
  const Block& b = block();
  // The edge's ramp is as wide as a voxel and its steepest drop ties along it; ties go outward.
  const Match on = fit_of(b.ct, block_scan(), b.truth);
  EXPECT_LT(on.delta, 0.15);
  EXPECT_GT(on.fitness, 0.9);
  Rigid shifted = b.truth;
  shifted.translation = vec3::add(shifted.translation, {0.6, 0.6, 0.6});
  const Match off = fit_of(b.ct, block_scan(), shifted);
  EXPECT_GT(off.delta, on.delta + 0.3);
  EXPECT_LT(off.fitness, 0.6);
  EXPECT_EQ(off.pose.translation, shifted.translation);  // the pose is answered unchanged
  Rigid away = b.truth;
  away.translation[2] += 200;  // outside the CT: no edge anywhere
  const Match nothing = fit_of(b.ct, block_scan(), away);
  EXPECT_EQ(nothing.delta, 1.7976931348623157e308);
  EXPECT_EQ(nothing.fitness, 0);
}

TEST(Refine, ClimbsBeforeScoring) {
  const Block& b = block();
  const Match r = refine(b.ct, block_scan(), testing::perturbed(b.truth, b.surface, {-1.5, 0.5, 1}, 3, {0, 1, 1}));
  EXPECT_LT(testing::vertex_error(b.surface, r.pose, b.truth), 0.1);
  EXPECT_LT(r.delta, 0.1);
  EXPECT_EQ(r.numbers()[12], r.delta);
}

// ---- the phantoms ----

constexpr const char* kTooFewTeeth = "Couldn't match: too few teeth found in the CBCT or the scans.";

// One small phantom shared by the tests that need a CT with both arches found.
const PhantomCase& shared_case() {
  static const PhantomCase c = [] {
    phantom::Options o;
    o.seed = 1;
    o.voxel = 0.6;
    o.fov_diameter = 120;
    o.fov_height = 70;
    return testing::phantom_case(o);
  }();
  return c;
}

// Upper and lower scans' errors against the truth, printed and checked.
void expect_placed(const Mesh& mesh, const Rigid& found, const Rigid& truth, double mm, double degrees,
                   const std::string& what) {
  const double error = testing::vertex_error(mesh, found, truth), angle = testing::angle_error(found, truth);
  std::printf("%s: %.3f mm, %.3f deg\n", what.c_str(), error, angle);
  EXPECT_LT(error, mm) << what;
  EXPECT_LT(angle, degrees) << what;
}

struct Placement {
  uint64_t seed;
  double voxel;
  int metal_crown;
};

void PrintTo(const Placement& p, std::ostream* out) {
  *out << "seed " << p.seed << ", " << p.voxel << " mm voxels, metal crown " << p.metal_crown;
}

class AutomaticPlacement : public ::testing::TestWithParam<Placement> {};

// The full sweep of seeds, voxel sizes and starts is bench/register_accuracy.py; here three
// phantoms (one with a metal crown) whose arches the CT search finds on these coarse grids.
TEST_P(AutomaticPlacement, PutsBothScansOnTheirTruePoses) {
  phantom::Options o;
  o.seed = GetParam().seed;
  o.voxel = GetParam().voxel;
  o.metal_crown = GetParam().metal_crown;
  o.fov_diameter = 120;
  o.fov_height = 70;
  const PhantomCase c = testing::phantom_case(o);
  testing::install(c);
  const uint32_t ids[] = {0, 1}, jaws[] = {1, 2};
  ASSERT_EQ(vt_register(ids, jaws, 2), 0) << result_text();
  const auto numbers = result_numbers();
  ASSERT_EQ(numbers.size(), 28u);
  const Rigid truths[] = {c.upper_truth, c.lower_truth};
  for (std::size_t scan = 0; scan < 2; ++scan) {
    expect_placed(state().objects[scan], pose_at(numbers, scan), truths[scan], 0.25, 0.5, scan ? "lower" : "upper");
    EXPECT_LT(numbers[14 * scan + 12], 0.15);  // delta, mm
    EXPECT_GT(numbers[14 * scan + 13], 0.4);   // fitness
  }
}

INSTANTIATE_TEST_SUITE_P(Phantoms, AutomaticPlacement,
                         ::testing::Values(Placement{1, 0.6, 0}, Placement{3, 0.5, 0}, Placement{9, 0.6, 21}),
                         [](const auto& info) { return "seed" + std::to_string(info.param.seed); });

// A lower scan given in the upper scan's frame (as scanners export a bite), with the mandible's
// arch missing: only the second phase, seeded from the upper scan, can place it.
TEST(VtRegister, PlacesAScanWithoutAnArchFromItsPartnerAndFailsItAlone) {
  const PhantomCase& c = shared_case();
  testing::install(c);
  Mesh lower = state().objects[1];
  const Rigid to_upper_frame = c.upper_truth.inverse().after(c.lower_truth);
  lower.positions = testing::moved(lower.positions, to_upper_frame);
  compute_normals(lower);
  state().objects.push_back(lower);  // id 2, truly placed by the upper scan's pose
  cached_arches(state());
  state().arch_cache[0].reset();
  ASSERT_TRUE(state().arch_cache[1]);

  const uint32_t pair[] = {0, 2}, pair_jaws[] = {1, 2};
  ASSERT_EQ(vt_register(pair, pair_jaws, 2), 0) << result_text();
  const auto numbers = result_numbers();
  expect_placed(lower, pose_at(numbers, 1), c.upper_truth, 0.25, 0.5, "lower from the upper");

  const uint32_t alone[] = {2}, lower_jaw[] = {2};
  EXPECT_EQ(vt_register(alone, lower_jaw, 1), -1);
  EXPECT_EQ(result_text(), kTooFewTeeth);
  EXPECT_FALSE(state().arch_cache[0]);  // the cache stays as it was
}

TEST(VtRegister, NeverPlacesAScanOfFewerThanFiftyVertices) {
  testing::install(shared_case());
  Mesh tiny;
  for (int i = 0; i < 49; ++i) tiny.positions.insert(tiny.positions.end(), {float(i % 7), float(i / 7), float(i % 3)});
  for (uint32_t i = 0; i + 2 < 49; ++i) tiny.indices.insert(tiny.indices.end(), {i, i + 1, i + 2});
  compute_normals(tiny);
  state().objects.push_back(tiny);
  const uint32_t ids[] = {2}, jaws[] = {0};
  EXPECT_EQ(vt_register(ids, jaws, 1), -1);
  EXPECT_EQ(result_text(), kTooFewTeeth);
}

TEST(VtRegister, ChecksTheVolumeThenEachScan) {
  vt_reset();
  const uint32_t ids[] = {0}, jaws[] = {1};
  EXPECT_EQ(vt_register(ids, jaws, 1), -1);
  EXPECT_EQ(result_text(), "Open a CBCT first.");
  EXPECT_EQ(vt_register(nullptr, nullptr, 0), -1);
  state().volume = block().ct;
  ASSERT_EQ(vt_register(nullptr, nullptr, 0), 0);
  EXPECT_EQ(vt_result_len(), 0u);
  EXPECT_FALSE(state().arch_cache_filled);  // nothing to place: no arch search
  EXPECT_EQ(vt_register(ids, jaws, 1), -1);
  EXPECT_EQ(result_text(), "Unknown scan.");
}

TEST(VtRefine, ReturnsToTheTruePoseFromNearbyStarts) {
  const PhantomCase& c = shared_case();
  testing::install(c);
  const Rigid truths[] = {c.upper_truth, c.lower_truth};
  const struct {
    Vec3 shift;
    double degrees;
    Vec3 axis;
  } starts[] = {{{3, -2, 2}, 8, {1, 0.5, 0}}, {{-4, 1, -2}, 10, {0.2, 1, 1}}};
  for (std::size_t scan = 0; scan < 2; ++scan)
    for (const auto& s : starts) {
      const Mesh& mesh = state().objects[scan];
      const auto start = testing::perturbed(truths[scan], mesh, s.shift, s.degrees, s.axis).numbers();
      ASSERT_EQ(vt_refine(int32_t(scan), start.data()), 0) << result_text();
      const auto numbers = result_numbers();
      ASSERT_EQ(numbers.size(), 14u);
      expect_placed(mesh, pose_at(numbers, 0), truths[scan], 0.25, 0.5, "refined " + std::to_string(scan));
    }
}

TEST(VtRefine, ChecksTheRecordTheVolumeAndTheScan) {
  vt_reset();
  const auto start = Rigid{}.numbers();
  EXPECT_EQ(vt_refine(0, nullptr), -1);
  EXPECT_EQ(result_text(), "Not enough memory.");
  EXPECT_EQ(vt_refine(0, start.data()), -1);
  EXPECT_EQ(result_text(), "Open a CBCT first.");
  state().volume = block().ct;
  EXPECT_EQ(vt_refine(0, start.data()), -1);
  EXPECT_EQ(result_text(), "Unknown scan.");
  state().objects.push_back(block().surface);
  state().objects.back().indices = {0, 1, 2};
  auto broken = start;
  broken[10] = std::nan("");
  EXPECT_EQ(vt_refine(0, broken.data()), -1);
  EXPECT_EQ(result_text(), "The placement is malformed.");
  ASSERT_EQ(vt_refine(0, block().truth.numbers().data()), 0) << result_text();
  EXPECT_EQ(vt_result_len(), 14 * sizeof(double));
}

TEST(VtRegister, AnswersTheSameOnOneAndTwoThreads) {
  testing::install(shared_case());
  std::vector<std::vector<uint8_t>> answers;
  for (unsigned threads : {0u, 1u}) {  // the calling thread alone, then one worker beside it
    std::string error;
    if (threads) ASSERT_TRUE(start_pool(threads, error)) << error;
    const uint32_t ids[] = {1}, jaws[] = {2};
    ASSERT_EQ(vt_register(ids, jaws, 1), 0) << result_text();
    answers.emplace_back(vt_result_ptr(), vt_result_ptr() + vt_result_len());
    stop_pool();
  }
  EXPECT_EQ(answers[0], answers[1]);
}

}  // namespace
}  // namespace vt
