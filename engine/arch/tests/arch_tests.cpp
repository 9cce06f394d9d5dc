// Arch detection: the geometric steps on hand-made point sets, and whole searches on small
// synthetic jaws whose true arches are known.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "arch/arch.h"
#include "arch/classes.h"
#include "arch/geometry.h"
#include "arch/tracing.h"
#include "base/pool.h"
#include "phantom/phantom.h"
#include "resample/vec3_math.h"
#include "wasm/abi.h"
#include "wasm/arch_exports.h"
#include "wasm/dicom_exports.h"
#include "wasm/state.h"
#include "wasm/tests/build_from_folder.h"
#include "wasm/volume_exports.h"

namespace vt {
namespace {

using nlohmann::json;

constexpr const char* kNoTeeth = "Couldn't find the teeth to draw the arch; place its points by hand.";

std::string result_text() { return std::string(reinterpret_cast<const char*>(vt_result_ptr()), vt_result_len()); }

std::vector<double> result_numbers() {
  std::vector<double> numbers(vt_result_len() / sizeof(double));
  std::memcpy(numbers.data(), vt_result_ptr(), numbers.size() * sizeof(double));
  return numbers;
}

// ---- grey calibration ----

TEST(GreyScale, CarriesNominalLevelsOverOnlyWhenTheScanAllowsIt) {
  struct Row {
    const char* name;
    Levels levels;
    bool calibrated;
  };
  // s = c / 1450, r = (t - p) / (s * 1960)
  const Row rows[] = {
      {"a CT in HU", {0, 1450, 1960}, true},
      {"a brighter scanner", {100, 2900, 4020}, true},
      {"tissue peak too low", {-400, 1450, 1560}, false},
      {"contrast too small", {0, 500, 700}, false},
      {"top too close to the 99 % level", {0, 1450, 1500}, false},
      {"top too far (r above 1.4)", {0, 1450, 3000}, false},
  };
  for (const auto& row : rows) {
    const auto grey = arch::GreyScale::of(row.levels);
    EXPECT_EQ(grey.calibrated, row.calibrated) << row.name;
    if (!row.calibrated) {
      EXPECT_EQ(grey.level(1500), 1500) << row.name;
      EXPECT_EQ(grey.voxel_level(300), 300) << row.name;
    }
  }
  const auto bright = arch::GreyScale::of(Levels{100, 2900, 4020});
  EXPECT_DOUBLE_EQ(bright.level(300), 100 + 260 * 2.0);
  // p + (L - 40) s with s = 0.5 puts L = 41 at p + 0.5: halves round away from zero.
  const auto half = arch::GreyScale::of(Levels{0, 725, 1100});
  ASSERT_TRUE(half.calibrated);
  EXPECT_EQ(half.voxel_level(41), 1);
  EXPECT_EQ(half.voxel_level(39), -1);
}

// ---- point-set geometry ----

TEST(PlaneNormal, FindsTheFlatDirectionOrientedLikeTheHint) {
  std::vector<Vec3> tilted;
  const Vec3 n = {0.0, std::sin(0.2), std::cos(0.2)};
  for (int i = -10; i <= 10; ++i)
    for (int j = -10; j <= 10; ++j) tilted.push_back({double(i), j * std::cos(0.2), -j * std::sin(0.2)});
  const Vec3 up = plane_normal_of(tilted, {0, 0, 1});
  for (int a = 0; a < 3; ++a) EXPECT_NEAR(up[a], n[a], 1e-6);
  const Vec3 down = plane_normal_of(tilted, {0, 0, -1});
  for (int a = 0; a < 3; ++a) EXPECT_NEAR(down[a], -n[a], 1e-6);
  const Vec3 hint{0.6, 0, 0.8};
  EXPECT_EQ(plane_normal_of({}, hint), hint);
}

TEST(OcclusalPlane, FitsTheColumnsAndIgnoresAnOutlyingClump) {
  std::vector<Vec3> points;
  for (int i = 0; i < 30; ++i)
    for (int j = 0; j < 30; ++j)
      for (int k = 0; k < 3; ++k) points.push_back({i * 2.0 + 0.5, j * 2.0 + 0.5, 5 + 0.1 * i * 2.0 + 0.01 * k});
  for (int k = 0; k < 30; ++k) points.push_back({10.5, 10.5, 80.0});  // one column far above
  const auto plane = arch::occlusal_plane(points);
  ASSERT_TRUE(plane);
  EXPECT_NEAR(plane->normal[0], -0.1 / std::sqrt(1.01), 1e-6);
  EXPECT_NEAR(plane->normal[1], 0, 1e-6);
  EXPECT_NEAR(plane->height({40.5, 17, 9.01}), 0, 1e-6);

  std::vector<Vec3> few(points.begin(), points.begin() + 19 * 3);  // 19 columns
  EXPECT_FALSE(arch::occlusal_plane(few));
}

// 2D points on a circle of radius 30 around (0, 12) in front of the centre, at the given angles.
std::vector<std::array<double, 2>> fan(const std::vector<double>& degrees, int per_angle) {
  std::vector<std::array<double, 2>> points;
  for (double d : degrees)
    for (int k = 0; k < per_angle; ++k) {
      const double t = d * M_PI / 180;
      points.push_back({30 * std::sin(t), 12 - 30 * std::cos(t)});
    }
  return points;
}

TEST(ArchThrough, ReadsTheBinsFromThePatientsRightToLeft) {
  std::vector<double> angles;
  for (double d = -97.5; d <= 97.5; d += 5) angles.push_back(d);
  auto points = fan(angles, 4);
  const auto found = arch_through(points, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
  ASSERT_TRUE(found);
  // The search's centre lies 12 mm behind the points' mean, not at the circle's centre, so
  // the outermost angles fall into a few bins less.
  EXPECT_NEAR(found->confidence, double(angles.size()) / 44, 4.0 / 44);
  ASSERT_EQ(found->points.size(), 9u);
  EXPECT_LT(found->points.front()[0], -20);  // the patient's right (-x) first
  EXPECT_GT(found->points.back()[0], 20);
  for (std::size_t i = 1; i < found->points.size(); ++i)
    EXPECT_GT(found->points[i][0], found->points[i - 1][0] - 1e-9) << i;
}

TEST(ArchThrough, NeedsThirtyPointsAndSixFilledBins) {
  const auto six = arch_through(fan({-50, -30, -10, 10, 30, 50}, 5), {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
  ASSERT_TRUE(six);
  EXPECT_EQ(six->points.size(), 6u);
  EXPECT_DOUBLE_EQ(six->confidence, 6.0 / 44);
  EXPECT_FALSE(arch_through(fan({-50, -30, -10, 10, 30}, 6), {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}));
  EXPECT_FALSE(arch_through(fan({-50, -30, -10, 10, 30, 50, 70}, 4), {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}));
}

TEST(NinePointCurve, ExtendsAStraightPathBy5mmAtEachEnd) {
  std::vector<Vec3> path;
  for (int i = 0; i <= 90; ++i) path.push_back({-45.0 + i, 3, 7});
  const auto curve = arch::nine_point_curve(path);
  ASSERT_EQ(curve.size(), 9u);
  EXPECT_NEAR(curve.front()[0], -50, 1e-9);
  EXPECT_NEAR(curve.back()[0], 50, 1e-9);
  for (int k = 0; k <= 6; ++k) EXPECT_NEAR(curve[k + 1][0], -45 + 15.0 * k, 1e-9) << k;
}

// A U-shaped band of set pixels: the front at y = -20 mm, the sides at x = +-side.
bool in_u_band(const Vec3& x, double side) {
  const double r = std::hypot(x[0], x[1]);
  if (x[1] <= 0) return std::fabs(r - 20) <= 3;
  return std::fabs(std::fabs(x[0]) - 20) <= 3 && x[1] <= side;
}

TEST(JawBand, TracesAUBandFromRightToLeftAndRefusesAShortOne) {
  const arch::ImagePlane plane{{0, 0, 0}, arch::InPlaneFrame::of({0, 0, 1})};
  const auto band = arch::jaw_band(plane, [](const Vec3& x) { return in_u_band(x, 40); }, {0, -25, 0});
  ASSERT_TRUE(band);
  const auto& path = band->path;
  EXPECT_NEAR(path.front()[0], -20, 1.5);
  EXPECT_NEAR(path.back()[0], 20, 1.5);
  EXPECT_GT(path.front()[1], 30);
  for (const auto& p : path) EXPECT_NEAR(std::hypot(p[0], std::min(p[1], 0.0)), 20, 1.5);
  EXPECT_EQ(band->wide_share, 0);
  // A blob around the seed alone, and a band that turns back on itself: no jaw.
  EXPECT_FALSE(arch::jaw_band(plane, [](const Vec3& x) { return std::hypot(x[0], x[1] + 20) < 5; }, {0, -20, 0}));
  EXPECT_FALSE(arch::jaw_band(plane, [](const Vec3&) { return false; }, {0, -20, 0}));
}

TEST(JawBand, CountsTheCrossSectionsOfAPlateWiderThanTheirReach) {
  const arch::ImagePlane plane{{0, 0, 0}, arch::InPlaneFrame::of({0, 0, 1})};
  // A strip 40 mm across: every section along it runs past its 15 mm reach on both sides.
  const auto plate = arch::jaw_band(
      plane, [](const Vec3& x) { return std::fabs(x[0]) <= 60 && std::fabs(x[1]) <= 20; }, {0, 0, 0});
  ASSERT_TRUE(plate);
  EXPECT_EQ(plate->wide_share, 1);
  // Its middle third widened to 40 mm only: a third of the sections, give or take the ends.
  const auto waisted = arch::jaw_band(
      plane, [](const Vec3& x) { return std::fabs(x[0]) <= 60 && std::fabs(x[1]) <= (std::fabs(x[0]) <= 20 ? 20 : 5); },
      {0, 0, 0});
  ASSERT_TRUE(waisted);
  EXPECT_NEAR(waisted->wide_share, 1.0 / 3, 0.05);
}

// ---- label-map classes ----

TEST(Classes, SortsEverySecondVoxelByClassAndReadsToothNumbers) {
  Volume v;
  v.dims = {4, 2, 2};
  v.spacing = {0.5, 0.5, 0.5};
  v.voxels.assign(16, 0);
  std::vector<uint8_t> labels(16, 0);
  labels[v.index(0, 0, 0)] = 6;
  labels[v.index(2, 0, 0)] = 36;   // a lower tooth number
  labels[v.index(0, 0, 1)] = 200;  // taken at odd z: left out
  labels[v.index(1, 0, 0)] = 2;    // odd x: left out
  const Classes c = Classes::of(v, labels);
  EXPECT_EQ(c.upper_bone.size(), 1u);
  EXPECT_EQ(c.lower_teeth.size(), 1u);
  EXPECT_TRUE(c.mandible.empty());
  EXPECT_EQ(c.lower_teeth[0], (Vec3{1.0, 0, 0}));
  EXPECT_EQ(label_class_at(v, labels, {0.9, 0.1, 0}), 4);
  EXPECT_EQ(label_class_at(v, labels, {0.1, 0, 0}), 1);
  EXPECT_EQ(label_class_at(v, labels, {-0.3, 0, 0}), 0);
  EXPECT_EQ(label_class_at(v, labels, {0.5, 0, 0}), 2);
}

// ---- whole searches on synthetic jaws ----

struct Jaws {
  phantom::Anatomy anatomy;
  phantom::Scan scan;
  json truth;
};

const Jaws& small_jaws() {
  static const Jaws jaws = [] {
    phantom::Options o;
    o.seed = 4;
    o.voxel = 0.7;
    o.fov_diameter = 130;
    o.fov_height = 70;
    Jaws j{phantom::make_anatomy(o), {}, {}};
    j.scan = phantom::render(j.anatomy);
    j.truth = json::parse(phantom::truth_json(j.anatomy, j.scan.ct));
    return j;
  }();
  return jaws;
}

void install(const Volume& ct, std::vector<uint8_t> labels = {}) {
  vt_reset();
  state().volume = ct;
  state().ai_label_map = std::move(labels);
}

std::optional<Arch> ask(bool maxilla) {
  if (vt_arch(maxilla ? 1 : 0, 1500) != 0) {
    ADD_FAILURE() << result_text();
    return std::nullopt;
  }
  const auto n = result_numbers();
  Arch a;
  a.confidence = n.at(0);
  a.plane_point = {n.at(1), n.at(2), n.at(3)};
  a.plane_normal = {n.at(4), n.at(5), n.at(6)};
  const std::size_t count = std::size_t(n.at(7));
  EXPECT_EQ(n.size(), 9 + 3 * count);
  for (std::size_t i = 0; i < count; ++i) a.points.push_back({n[8 + 3 * i], n[9 + 3 * i], n[10 + 3 * i]});
  a.ai = n.back() == 1;
  return a;
}

Vec3 flat(const Vec3& p, const Vec3& n) {
  const double h = p[0] * n[0] + p[1] * n[1] + p[2] * n[2];
  return {p[0] - h * n[0], p[1] - h * n[1], p[2] - h * n[2]};
}

double to_segment(const Vec3& p, const Vec3& a, const Vec3& b) {
  Vec3 ab{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, ap{p[0] - a[0], p[1] - a[1], p[2] - a[2]};
  const double l = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
  const double t = l > 0 ? std::clamp((ab[0] * ap[0] + ab[1] * ap[1] + ab[2] * ap[2]) / l, 0.0, 1.0) : 0;
  return std::hypot(ap[0] - t * ab[0], ap[1] - t * ab[1], ap[2] - t * ab[2]);
}

// Distances, seen along the bite plane's normal, from each of the true arch's points to the
// found curve's polyline.
std::vector<double> misses(const Arch& found, const json& truth, const char* jaw) {
  const Vec3 n = truth["bitePlane"]["normal"].get<Vec3>();
  std::vector<double> out;
  for (const auto& t : truth["arches"][jaw]) {
    const Vec3 p = flat(t.get<Vec3>(), n);
    double nearest = 1e9;
    for (std::size_t i = 1; i < found.points.size(); ++i)
      nearest = std::min(nearest, to_segment(p, flat(found.points[i - 1], n), flat(found.points[i], n)));
    out.push_back(nearest);
  }
  return out;
}

double mean_miss(const Arch& found, const json& truth, const char* jaw) {
  const auto all = misses(found, truth, jaw);
  double sum = 0;
  for (double d : all) sum += d;
  return sum / double(all.size());
}

// The found curve starts at the end of the true arch on the patient's right.
bool right_to_left(const Arch& found, const json& truth, const char* jaw) {
  const auto& t = truth["arches"][jaw];
  const Vec3 right = t.front().get<Vec3>(), left = t.back().get<Vec3>();
  auto d = [](const Vec3& a, const Vec3& b) { return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]); };
  return d(found.points.front(), right) < d(found.points.front(), left) &&
         d(found.points.back(), left) < d(found.points.back(), right);
}

TEST(VtArch, FollowsBothJawsOfASyntheticCtFromRightToLeft) {
  const Jaws& jaws = small_jaws();
  install(jaws.scan.ct);
  for (const char* jaw : {"mandible", "maxilla"}) {
    const auto found = ask(std::string(jaw) == "maxilla");
    ASSERT_TRUE(found) << jaw;
    EXPECT_FALSE(found->ai) << jaw;
    EXPECT_GT(found->confidence, 0.5) << jaw;
    EXPECT_LE(found->confidence, 1.0) << jaw;
    EXPECT_GT(found->plane_normal[2], 0.9) << jaw;
    EXPECT_TRUE(right_to_left(*found, jaws.truth, jaw)) << jaw;
    EXPECT_LT(mean_miss(*found, jaws.truth, jaw), 6.0) << jaw;
  }
}

// Signed offsets (positive outward, mm) of the found curve's points from the phantom's bone
// arch, both seen along the found plane's normal. The curve's first and last points extend the
// traced path and are left out, and so is every point beyond the ends of the bone arch (which
// covers the dentition only; the traced path runs on along the rami).
std::vector<double> bone_offsets(const Arch& found, const json& truth, const char* jaw) {
  const Vec3 n = found.plane_normal;
  std::vector<Vec3> bone;
  for (const auto& p : truth["boneArches"][jaw]) bone.push_back(flat(p.get<Vec3>(), n));
  std::vector<double> offsets;
  for (std::size_t k = 1; k + 1 < found.points.size(); ++k) {
    const Vec3 q = flat(found.points[k], n);
    double nearest = 1e9, signed_offset = 0;
    bool at_end = false;
    for (std::size_t i = 1; i < bone.size(); ++i) {
      const Vec3 a = bone[i - 1], along = vec3::sub(bone[i], a);
      const double t = std::clamp(vec3::dot(vec3::sub(q, a), along) / vec3::dot(along, along), 0.0, 1.0);
      const Vec3 miss = vec3::sub(q, vec3::add(a, vec3::scale(along, t)));
      const double d = std::sqrt(vec3::dot(miss, miss));
      if (d >= nearest) continue;
      nearest = d;
      at_end = (i == 1 && t == 0) || (i + 1 == bone.size() && t == 1);
      signed_offset = vec3::dot(miss, vec3::cross(along, n)) < 0 ? -d : d;  // right to left: along x n is outward
    }
    if (!at_end) offsets.push_back(signed_offset);
  }
  return offsets;
}

// Ten phantoms of different shape, head pose, voxel size and missing teeth (the seed chooses
// which; one phantom carries a metal crown), on coarse grids so that each stays quick.
struct JawPhantom {
  uint64_t seed;
  double voxel;
  int metal_crown;
};

void PrintTo(const JawPhantom& p, std::ostream* out) {
  *out << "seed " << p.seed << ", " << p.voxel << " mm voxels, metal crown " << p.metal_crown;
}

class TracedArches : public ::testing::TestWithParam<JawPhantom> {};

double mean_size(const std::vector<double>& offsets) {
  double sum = 0;
  for (double d : offsets) sum += std::fabs(d);
  return sum / double(offsets.size());
}

// The CT sources: the traced mandible band is the body's section, so the curve's points lie on
// the body's middle. The maxilla's section, 15 to 20 mm above the bite plane, holds the alveolar
// ridge with the palatal shelf joined to its inner side, so the band's middle lies up to 5 mm
// palatal of the ridge's. The rest allowed is for the trace itself (0.5 mm pixels on grids of
// up to 0.7 mm). The label map's curves lie in planes of their own heights, where the phantom's
// bone arch is not defined, so only their direction is checked here.
TEST_P(TracedArches, FollowTheMiddleOfTheJawBoneFromRightToLeft) {
  struct Allowed {
    double palatal, buccal, mean;  // mm
  };
  const std::map<std::string, Allowed> allowed{{"mandible", {1.5, 1.5, 1.0}}, {"maxilla", {5.8, 2.0, 3.5}}};
  phantom::Options o;
  o.seed = GetParam().seed;
  o.voxel = GetParam().voxel;
  o.metal_crown = GetParam().metal_crown;
  o.fov_diameter = 120;
  o.fov_height = 70;
  const auto anatomy = phantom::make_anatomy(o);
  const auto scan = phantom::render(anatomy);
  const json truth = json::parse(phantom::truth_json(anatomy, scan.ct));
  for (const char* jaw : {"mandible", "maxilla"}) {
    const bool maxilla = std::string(jaw) == "maxilla";
    install(scan.ct);
    const auto found = ask(maxilla);
    ASSERT_TRUE(found) << jaw;
    EXPECT_TRUE(right_to_left(*found, truth, jaw)) << jaw;
    EXPECT_GT(found->confidence, 0.5) << jaw;
    EXPECT_LE(found->confidence, 1.0) << jaw;
    const auto offsets = bone_offsets(*found, truth, jaw);
    ASSERT_GE(offsets.size(), 3u) << jaw;
    EXPECT_LE(mean_size(offsets), allowed.at(jaw).mean) << jaw;
    for (double d : offsets) {
      EXPECT_GE(d, -allowed.at(jaw).palatal) << jaw;
      EXPECT_LE(d, allowed.at(jaw).buccal) << jaw;
    }

    install(scan.ct, scan.labels);
    const auto from_map = ask(maxilla);
    ASSERT_TRUE(from_map) << jaw;
    if (!maxilla) EXPECT_TRUE(from_map->ai);
    EXPECT_TRUE(right_to_left(*from_map, truth, jaw)) << jaw << (from_map->ai ? " from the map" : " from the CT");
  }
}

INSTANTIATE_TEST_SUITE_P(TenPhantoms, TracedArches,
                         ::testing::Values(JawPhantom{1, 0.7, 0}, JawPhantom{2, 0.6, 0}, JawPhantom{3, 0.5, 0},
                                           JawPhantom{4, 0.7, 0}, JawPhantom{5, 0.6, 0}, JawPhantom{6, 0.7, 0},
                                           JawPhantom{7, 0.5, 36}, JawPhantom{8, 0.6, 0}, JawPhantom{9, 0.6, 0},
                                           JawPhantom{10, 0.7, 0}),
                         [](const auto& info) { return "seed" + std::to_string(info.param.seed); });

// Seed 7 at the generator's field of view: the maxilla's dense-point arch is not found, so the
// bite plane passes the mandible's band, and the slice through the upper jaw's centroid cuts the
// palate. The traced maxilla must still span the whole dentition, every tooth within 12 mm of it.
TEST(MaxillaArch, SpansTheWholeDentitionWhereTheCentroidSliceCutsThePalate) {
  phantom::Options o;
  o.seed = 7;
  o.voxel = 0.6;
  const auto anatomy = phantom::make_anatomy(o);
  const auto scan = phantom::render(anatomy);
  const json truth = json::parse(phantom::truth_json(anatomy, scan.ct));
  const auto found = maxilla_curve(scan.ct);
  ASSERT_TRUE(found);
  EXPECT_TRUE(right_to_left(*found, truth, "maxilla"));
  for (double d : misses(*found, truth, "maxilla")) EXPECT_LE(d, 12.0);
}

TEST(VtArch, PrefersTheLabelMapAndFallsBackWhenItsJawIsTooSmall) {
  const Jaws& jaws = small_jaws();
  install(jaws.scan.ct, jaws.scan.labels);
  const auto from_map = ask(false);
  ASSERT_TRUE(from_map);
  EXPECT_TRUE(from_map->ai);
  EXPECT_EQ(from_map->confidence, 1.0);
  EXPECT_TRUE(right_to_left(*from_map, jaws.truth, "mandible"));
  EXPECT_LT(mean_miss(*from_map, jaws.truth, "mandible"), 6.0);

  // Only a sliver of mandible in the map: under 1000 jaw points, so the CT answers.
  std::vector<uint8_t> sliver(jaws.scan.labels.size(), 0);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < sliver.size() && kept < 2000; ++i)
    if (jaws.scan.labels[i] == 2) sliver[i] = 2, ++kept;
  install(jaws.scan.ct, sliver);
  const auto fallback = ask(false);
  ASSERT_TRUE(fallback);
  EXPECT_FALSE(fallback->ai);
  EXPECT_TRUE(right_to_left(*fallback, jaws.truth, "mandible"));
}

TEST(VtArch, AnswersTheSameOnOneAndTwoThreads) {
  const Jaws& jaws = small_jaws();
  std::vector<std::vector<uint8_t>> answers;
  for (unsigned threads : {0u, 1u}) {  // the calling thread alone, then one worker beside it
    std::string error;
    if (threads) ASSERT_TRUE(start_pool(threads, error)) << error;
    install(jaws.scan.ct);
    for (int maxilla : {0, 1}) {
      ASSERT_EQ(vt_arch(maxilla, 1500), 0) << result_text();
      answers.emplace_back(vt_result_ptr(), vt_result_ptr() + vt_result_len());
    }
    stop_pool();
  }
  EXPECT_EQ(answers[0], answers[2]);
  EXPECT_EQ(answers[1], answers[3]);
}

TEST(VtArch, RefusesWithoutAVolumeOrTeeth) {
  vt_reset();
  EXPECT_EQ(vt_arch(0, 1500), -1);
  EXPECT_EQ(result_text(), "Open a CBCT first.");

  // Soft tissue and a little bone, no teeth: no source finds an arch.
  Volume blank;
  blank.dims = {60, 60, 40};
  blank.voxels.assign(blank.voxel_count(), 40);
  for (uint32_t z = 10; z < 30; ++z) blank.voxels[blank.index(30, 30, z)] = 900;
  install(blank);
  for (int maxilla : {0, 1}) {
    EXPECT_EQ(vt_arch(maxilla, 1500), -1);
    EXPECT_EQ(result_text(), kNoTeeth);
  }
  EXPECT_EQ(vt_arch(2, 1500), -1);
  EXPECT_EQ(vt_arch(0, std::nan("")), -1);
}

TEST(ArchCache, FillsOnFirstNeedAndEmptiesWhenTheGridChanges) {
  const Jaws& jaws = small_jaws();
  install(jaws.scan.ct);
  const auto& cached = cached_arches(state());
  ASSERT_TRUE(cached[0]);
  ASSERT_TRUE(cached[1]);
  EXPECT_TRUE(right_to_left(*cached[0], jaws.truth, "mandible"));
  EXPECT_TRUE(right_to_left(*cached[1], jaws.truth, "maxilla"));
  EXPECT_GT(cached[1]->plane_point[2], cached[0]->plane_point[2]);
  state().forget_grid_data();
  EXPECT_FALSE(state().arch_cache[0]);
  EXPECT_FALSE(state().arch_cache_filled);
  state().volume.reset();
  EXPECT_FALSE(cached_arches(state())[0]);
}

TEST(JawBox, HoldsEveryJawVoxelAndRefusesHalfAMandible) {
  const Jaws& jaws = small_jaws();
  const Volume& ct = jaws.scan.ct;
  const auto box = jaw_box(ct, jaws.scan.labels, 10);
  ASSERT_TRUE(box);
  const auto grow = uint32_t(std::ceil(10 / ct.spacing[0]));
  std::array<uint32_t, 6> tight{UINT32_MAX, 0, UINT32_MAX, 0, UINT32_MAX, 0};
  for (uint32_t k = 0; k < ct.dims[2]; ++k)
    for (uint32_t j = 0; j < ct.dims[1]; ++j)
      for (uint32_t i = 0; i < ct.dims[0]; ++i) {
        const uint8_t v = jaws.scan.labels[ct.index(i, j, k)];
        if (v < 2 || v > 5) continue;
        const std::array<uint32_t, 3> at{i, j, k};
        for (int a = 0; a < 3; ++a)
          tight[2 * a] = std::min(tight[2 * a], at[a]), tight[2 * a + 1] = std::max(tight[2 * a + 1], at[a] + 1);
      }
  for (int a = 0; a < 3; ++a) {
    EXPECT_LE((*box)[2 * a], tight[2 * a] > grow ? tight[2 * a] - grow : 0) << a;
    EXPECT_GE((*box)[2 * a + 1], std::min(tight[2 * a + 1] + grow, ct.dims[a])) << a;
    EXPECT_LE((*box)[2 * a + 1], ct.dims[a]) << a;
  }
  // The patient's right half of the map only: the mandible does not reach 30 mm to the left.
  std::vector<uint8_t> half = jaws.scan.labels;
  const auto chin = Classes::of(ct, half).chin();
  ASSERT_TRUE(chin);
  for (uint32_t k = 0; k < ct.dims[2]; ++k)
    for (uint32_t j = 0; j < ct.dims[1]; ++j)
      for (uint32_t i = 0; i < ct.dims[0]; ++i)
        if (arch::world_of(ct, i, j, k)[0] > (*chin)[0] + 5) half[ct.index(i, j, k)] = 0;
  EXPECT_FALSE(jaw_box(ct, half, 10));
}

TEST(Fronts, LieAtTheFrontOfEachJawNearTheMidline) {
  const Jaws& jaws = small_jaws();
  const Classes classes = Classes::of(jaws.scan.ct, jaws.scan.labels);
  const auto bite = classes.bite();
  ASSERT_TRUE(bite);
  const auto found = fronts(classes, *bite);
  ASSERT_TRUE(found.mandible);
  ASSERT_TRUE(found.maxilla);
  const auto& lower = jaws.truth["arches"]["mandible"];
  const Vec3 incisors = lower[lower.size() / 2].get<Vec3>();
  EXPECT_NEAR((*found.mandible)[0], incisors[0], 6);
  EXPECT_LT((*found.mandible)[1], arch::centroid(classes.mandible)[1] - 20);
  EXPECT_LT((*found.maxilla)[1], arch::centroid(classes.upper_bone)[1] - 10);
  EXPECT_GT(bite->height(*found.maxilla), 0);
}

std::filesystem::path testdata() {
  const char* root = std::getenv("VELTRANE_TESTDATA");
  return root ? root : VT_DEFAULT_TESTDATA;
}

TEST(VtArch, ASkullWithoutTeethGetsTheMessageNotAMadeUpCurve) {
  const auto folder = testdata() / "dicom/ct-skull-phantom-1mm";
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no test data at " << folder;
  ASSERT_TRUE(vt::testing::build_volume_from(folder.string())) << result_text();
  for (int maxilla : {0, 1}) {
    EXPECT_EQ(vt_arch(maxilla, 1500), -1) << maxilla;
    EXPECT_EQ(result_text(), kNoTeeth);
  }
}

}  // namespace
}  // namespace vt
