// Mandibular canals: the line steps and the dynamic programme on hand-made input, the label route
// on canals drawn into a label map, and both routes on synthetic jaws whose canals are known.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/pool.h"
#include "nerve/classical.h"
#include "nerve/line.h"
#include "nerve/nerve.h"
#include "phantom/phantom.h"
#include "resample/vec3_math.h"
#include "wasm/abi.h"
#include "wasm/arch_exports.h"
#include "wasm/nerve_exports.h"
#include "wasm/state.h"

namespace vt {
namespace {

using nlohmann::json;

std::string result_text() { return std::string(reinterpret_cast<const char*>(vt_result_ptr()), vt_result_len()); }

std::vector<double> result_numbers() {
  std::vector<double> numbers(vt_result_len() / sizeof(double));
  std::memcpy(numbers.data(), vt_result_ptr(), numbers.size() * sizeof(double));
  return numbers;
}

double distance(const Vec3& a, const Vec3& b) {
  const Vec3 d = vec3::sub(a, b);
  return std::sqrt(vec3::dot(d, d));
}

// Distance from p to a polyline, and whether the nearest point is one of the line's ends.
std::pair<double, bool> to_line(const Vec3& p, std::span<const Vec3> line) {
  double best = 1e30;
  bool at_end = false;
  for (std::size_t i = 1; i < line.size(); ++i) {
    const Vec3 ab = vec3::sub(line[i], line[i - 1]);
    const double l2 = vec3::dot(ab, ab);
    const double t = l2 > 0 ? std::clamp(vec3::dot(vec3::sub(p, line[i - 1]), ab) / l2, 0.0, 1.0) : 0.0;
    const double d = distance(p, vec3::add(line[i - 1], vec3::scale(ab, t)));
    if (d < best) best = d, at_end = (i == 1 && t == 0) || (i + 1 == line.size() && t == 1);
  }
  return {best, at_end};
}

// ---- lines ----

TEST(Line, ResamplesSmoothsAndSimplifies) {
  const std::vector<Vec3> bent{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}};
  const auto even = nerve::resample(bent, 1.0);
  ASSERT_EQ(even.size(), 21u);
  for (std::size_t i = 1; i < even.size(); ++i) EXPECT_NEAR(distance(even[i - 1], even[i]), 1.0, 1e-9);
  EXPECT_EQ(nerve::simplify(even, 0.25), bent);
  // Smoothing rounds the corner and keeps the ends.
  const auto round = nerve::smooth(even, 3);
  EXPECT_EQ(round.front(), bent.front());
  EXPECT_EQ(round.back(), bent.back());
  EXPECT_GT(distance(round[10], bent[1]), 0.3);
  // A bend of 0.2 mm is within the tolerance; one of 0.3 mm is kept.
  EXPECT_EQ(nerve::simplify(std::vector<Vec3>{{0, 0, 0}, {5, 0.2, 0}, {10, 0, 0}}, 0.25).size(), 2u);
  EXPECT_EQ(nerve::simplify(std::vector<Vec3>{{0, 0, 0}, {5, 0.3, 0}, {10, 0, 0}}, 0.25).size(), 3u);
}

TEST(CanalSpans, GapEndsBecomeVerticesAndTheirSegmentsAreBridged) {
  Canal canal;
  canal.points = {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}};
  canal.length = 20;
  canal.gaps = {{5, 12}, {20 - 1e-9, 20}};  // the second ends on the last vertex: nothing to add
  const auto spans = canal.spans();
  ASSERT_EQ(spans.points.size(), 5u);
  const double xs[] = {0, 5, 10, 12, 20};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_NEAR(spans.points[i][0], xs[i], 1e-9) << i;
  EXPECT_EQ(spans.bridged, (std::vector<bool>{false, true, true, false}));

  canal.gaps = {{10, 20}};  // on existing vertices
  EXPECT_EQ(canal.spans().points, canal.points);
  EXPECT_EQ(canal.spans().bridged, (std::vector<bool>{false, true}));
  canal.gaps.clear();
  EXPECT_EQ(canal.spans().bridged, (std::vector<bool>{false, false}));
}

// ---- linking sections ----

// Score grids of 30 rows x 9 columns, 0 except along a line at row 10 + section / 2, column 4.
std::vector<std::vector<float>> line_scores(std::size_t sections, const std::vector<float>& along) {
  std::vector<std::vector<float>> grids(sections, std::vector<float>(30 * 9, 0.0f));
  for (std::size_t s = 0; s < sections; ++s) grids[s][(10 + s / 2) * 9 + 4] = along[s];
  return grids;
}

TEST(Trace, FollowsTheLineAndCutsItAtMoreThanTwoWeakSections) {
  // Two weak sections in a row are bridged: one path over all ten sections.
  const auto bridged = nerve::trace(line_scores(10, {1, 1, 1, 1, 0, 0, 1, 1, 1, 1}), 30, 9);
  ASSERT_EQ(bridged.size(), 10u);
  for (std::size_t s = 0; s < 10; ++s) {
    EXPECT_EQ(bridged[s].section, s);
    if (s == 4 || s == 5) continue;  // any row and column within reach bridges the weak ones
    EXPECT_EQ(bridged[s].row, int(10 + s / 2));
    EXPECT_EQ(bridged[s].col, 4);
  }
  // Three weak sections cut the path; the piece with the larger sum is the answer.
  const auto cut = nerve::trace(line_scores(12, {1, 1, 1, 0, 0, 0, 1.5, 1.5, 1.5, 1.5, 0.1, 0}), 30, 9);
  ASSERT_FALSE(cut.empty());
  EXPECT_EQ(cut.front().section, 6u);
  EXPECT_EQ(cut.back().section, 9u);
  EXPECT_TRUE(nerve::trace({}, 30, 9).empty());
}

// ---- ring templates ----

TEST(Ring, ScoresADarkTubeInABrightWallAndNothingInPlainTissue) {
  const Levels levels{0, 1000, 2000};  // lumen-like grey values: -300 ... 200; 0.2 c = 200
  nerve::SectionSamples tube{6, 31, 31, {}};
  tube.values.resize(13 * 31 * 31);
  std::size_t n = 0;
  for (int a = -6; a <= 6; ++a)
    for (int r = 0; r < 31; ++r)
      for (int c = 0; c < 31; ++c) {
        // Two tubes along the canal: one in the middle, one too near the top for any template.
        const double radius = std::min(std::hypot(r - 15, c - 15), std::hypot(r - 3, c - 15)) * nerve::kGridStep;
        tube.values[n++] = radius <= 1.2 ? 40.0f : radius <= 2.0 ? 1500.0f : 500.0f;
      }
  const auto scores = nerve::scores(tube, nerve::Ring::all(), levels);
  EXPECT_FLOAT_EQ(scores[15 * 31 + 15], 2.0f);                  // capped
  EXPECT_FLOAT_EQ(scores[15 * 31 + 24], 0.0f);                  // in the bright surroundings
  EXPECT_FLOAT_EQ(scores[3 * 31 + 15], 0.0f);                   // no template fits at the border
  nerve::SectionSamples plain = tube;
  std::fill(plain.values.begin(), plain.values.end(), 40.0f);
  const auto flat = nerve::scores(plain, nerve::Ring::all(), levels);
  EXPECT_FLOAT_EQ(*std::max_element(flat.begin(), flat.end()), 0.0f);
  // Every template reaches at most 6 grid steps along the canal (2.4 mm at the widest tilt).
  for (const auto& ring : nerve::Ring::all()) EXPECT_LE(ring.reach_along(), 6);
  EXPECT_EQ(nerve::Ring::all().size(), 10u);
}

// ---- the label route on drawn canals ----

// A label map of 0.5 mm voxels, x from -60 to 60, y from -30 to 40, z from -30 to 10 (mm).
struct Drawing {
  Volume volume;
  std::vector<uint8_t> labels;

  Drawing() {
    volume.dims = {241, 141, 81};
    volume.spacing = {0.5, 0.5, 0.5};
    volume.origin = {-60, -30, -30};
    volume.voxels.assign(volume.voxel_count(), 0);
    labels.assign(volume.voxel_count(), 0);
  }
  // Marks the voxels within `radius` of each segment of the polyline as canal.
  Drawing& tube(const std::vector<Vec3>& line, double radius = 1.3) {
    for (std::size_t n = 1; n < line.size(); ++n) {
      const std::vector<Vec3> segment{line[n - 1], line[n]};
      long low[3], high[3];
      for (int a = 0; a < 3; ++a) {
        low[a] = std::max(0L, long(std::floor((std::min(line[n - 1][a], line[n][a]) - radius - volume.origin[a]) / 0.5)));
        high[a] = std::min(long(volume.dims[a]) - 1, long(std::ceil((std::max(line[n - 1][a], line[n][a]) + radius - volume.origin[a]) / 0.5)));
      }
      for (long k = low[2]; k <= high[2]; ++k)
        for (long j = low[1]; j <= high[1]; ++j)
          for (long i = low[0]; i <= high[0]; ++i) {
            const Vec3 p{volume.origin[0] + 0.5 * i, volume.origin[1] + 0.5 * j, volume.origin[2] + 0.5 * k};
            if (to_line(p, segment).first <= radius) labels[volume.index(i, j, k)] = 5;
          }
    }
    return *this;
  }
  std::optional<Canals> canals() const { return canals_from_labels(volume, labels); }
};

// A canal from the back of the jaw (y = 30) forwards and down, then up to the front (y = -20).
std::vector<Vec3> right_canal() { return {{-42, 30, 0}, {-34, 10, -14}, {-28, -5, -16}, {-20, -20, -10}}; }
std::vector<Vec3> mirrored(std::vector<Vec3> line) {
  for (Vec3& p : line) p[0] = -p[0];
  return line;
}

// The traced canal follows the drawn line from its back end to its front end: within 1 mm of it
// (the smoothing rounds the drawn corners), 0.5 mm on average, beside it (past the drawn ends the
// labels' round caps go on for their radius).
void expect_follows(const Canal& canal, const std::vector<Vec3>& drawn, const char* what) {
  EXPECT_LT(distance(canal.points.front(), drawn.front()), 2.0) << what;
  EXPECT_LT(distance(canal.points.back(), drawn.back()), 2.0) << what;
  double sum = 0;
  std::size_t count = 0;
  for (const Vec3& p : nerve::resample(canal.points, 0.5)) {
    const auto [d, at_end] = to_line(p, drawn);
    if (at_end) continue;
    EXPECT_LT(d, 1.0) << what;
    sum += d, ++count;
  }
  EXPECT_LT(sum / double(count), 0.5) << what;
  EXPECT_NEAR(canal.length, nerve::path_length(drawn), 3.0) << what;
}

TEST(LabelRoute, TwoCanalsGiveBothSidesFromTheBackForwards) {
  Drawing d;
  d.tube(right_canal()).tube(mirrored(right_canal()));
  const auto found = d.canals();
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->ai);
  ASSERT_TRUE(found->right && found->left);
  expect_follows(*found->right, right_canal(), "right");
  expect_follows(*found->left, mirrored(right_canal()), "left");
  EXPECT_FALSE(found->right->uncertain);
  EXPECT_FALSE(found->left->uncertain);
  EXPECT_TRUE(found->right->gaps.empty());
}

TEST(LabelRoute, CentresTheLineInABend) {
  // A quarter circle of 20 mm radius: the shortest path through its voxels runs along the inner
  // wall, a canal radius off the middle, which one centring step only halves.
  std::vector<Vec3> arc;
  for (int k = 0; k <= 45; ++k) {
    const double a = k * M_PI / 90;
    arc.push_back({-50 + 20 * std::cos(a), 30 - 20 * std::sin(a), -10});
  }
  Drawing d;
  d.tube(arc, 1.4);
  const auto found = d.canals();
  ASSERT_TRUE(found && found->left);  // alone, and running towards -x from the back: the left
  double sum = 0, largest = 0;
  std::size_t count = 0;
  for (const Vec3& p : nerve::resample(found->left->points, 0.25)) {
    const auto [distance_to_arc, at_end] = to_line(p, arc);
    if (at_end) continue;
    sum += distance_to_arc, largest = std::max(largest, distance_to_arc), ++count;
  }
  EXPECT_LT(sum / double(count), 0.2);
  EXPECT_LT(largest, 0.5);
}

TEST(LabelRoute, OneCanalIsUncertainAndPlacedByItsDirection) {
  for (bool right : {true, false}) {
    Drawing d;
    d.tube(right ? right_canal() : mirrored(right_canal()));
    const auto found = d.canals();
    ASSERT_TRUE(found) << right;
    const auto& canal = right ? found->right : found->left;
    ASSERT_TRUE(canal) << right;
    EXPECT_FALSE(right ? found->left : found->right) << right;
    EXPECT_TRUE(canal->uncertain);
  }
  // Drawn on the patient's left but running as a right canal does (x growing from the back
  // forwards): the direction decides.
  Drawing d;
  std::vector<Vec3> odd = mirrored(right_canal());
  for (Vec3& p : odd) p[0] = 44 - p[0];  // x from 2 (back) to 24 (front), all on the left
  d.tube(odd);
  const auto found = d.canals();
  ASSERT_TRUE(found && found->right);
  EXPECT_TRUE(found->right->uncertain);
}

TEST(LabelRoute, BridgesTwoPiecesOnOneSide) {
  // The right canal with 8 mm of it unlabelled: two pieces on one side, traced as one canal.
  const auto line = nerve::resample(right_canal(), 0.25);
  std::vector<Vec3> back, front;
  double s = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (i) s += distance(line[i - 1], line[i]);
    if (s < 24) back.push_back(line[i]);
    if (s > 32) front.push_back(line[i]);
  }
  Drawing d;
  d.tube(back).tube(front);
  const auto found = d.canals();
  ASSERT_TRUE(found && found->right);
  EXPECT_FALSE(found->left);
  expect_follows(*found->right, right_canal(), "bridged");
  ASSERT_EQ(found->right->gaps.size(), 1u);
  // The labels reach 1.3 mm (their radius), and the coverage test 1 mm more, past each cut: 3.4 mm
  // stay uncovered, and the gap runs from the last covered whole millimetre to the first one after.
  const auto [start, end] = found->right->gaps[0];
  EXPECT_GE(end - start, 3.4);
  EXPECT_LE(end - start, 5.4);
  EXPECT_LT(distance(nerve::point_at(found->right->points, (start + end) / 2), nerve::point_at(line, 28)), 1.5);
  const auto spans = found->right->spans();
  EXPECT_GT(std::count(spans.bridged.begin(), spans.bridged.end(), true), 0);
}

TEST(LabelRoute, AWindingLineIsDroppedAloneAndAShortOneIsNoCanal) {
  // A zigzag whose length is about twice its chord, on the left; a good canal on the right.
  const std::vector<Vec3> zigzag{{30, 30, -10}, {45, 22, -10}, {30, 15, -10}, {45, 8, -10}, {30, 0, -10}};
  Drawing both;
  both.tube(right_canal()).tube(zigzag);
  const auto found = both.canals();
  ASSERT_TRUE(found && found->right);  // the good canal stands: with both discarded it would not
  EXPECT_FALSE(found->left);
  expect_follows(*found->right, right_canal(), "beside a winding line");

  Drawing alone;
  alone.tube(zigzag);
  EXPECT_FALSE(alone.canals());
  Drawing short_piece;
  short_piece.tube({{-30, 0, -10}, {-30, 2, -10}});  // 4.6 mm of labels with their round ends
  EXPECT_FALSE(short_piece.canals());
  EXPECT_FALSE(Drawing().canals());
}

// Positions on a 0.5 mm lattice filling a box of nx x ny x nz around a corner.
std::vector<Vec3> block(const Vec3& corner, int nx, int ny, int nz) {
  std::vector<Vec3> out;
  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) out.push_back({corner[0] + 0.5 * i, corner[1] + 0.5 * j, corner[2] + 0.5 * k});
  return out;
}

TEST(SideGroups, DropPiecesUnderATwentiethAndSplitAtTheWidestStep) {
  auto with_middle = [](int middle_count) {
    std::vector<Vec3> positions = block({-32, 0, 0}, 10, 40, 1);  // 400 on the right
    const auto middle = block({5, 0, 0}, middle_count, 1, 1);
    positions.insert(positions.end(), middle.begin(), middle.end());
    const auto left = block({28, 0, 0}, 10, 40, 1);  // 400 on the left
    positions.insert(positions.end(), left.begin(), left.end());
    return nerve::side_groups(positions, 0.5);
  };
  const auto dropped = with_middle(19);  // 19 x 20 < 400
  ASSERT_EQ(dropped.size(), 2u);
  EXPECT_EQ(dropped[0].size(), 400u);
  EXPECT_EQ(dropped[1].size(), 400u);
  EXPECT_LT(dropped[0][0][0], 0);
  // 20 x 20 = 400: kept. Mean x -29.75, 9.75 and 30.25: the widest step (39.5) comes first.
  const auto kept = with_middle(20);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].size(), 400u);
  EXPECT_EQ(kept[1].size(), 420u);
}

TEST(SideGroups, OnePieceIsSplitAtItsFrontOnlyWhenItReachesBothSides) {
  // A U of canal voxels joined at the front: split at the front's mean x.
  std::vector<Vec3> u = block({-20, -10, 0}, 80, 4, 1);  // the front, x -20 ... 19.5
  for (double x : {-20.0, 17.5}) {
    const auto arm = block({x, -8, 0}, 5, 60, 1);
    u.insert(u.end(), arm.begin(), arm.end());
  }
  const auto split = nerve::side_groups(u, 0.5);
  ASSERT_EQ(split.size(), 2u);
  for (const Vec3& p : split[0]) EXPECT_LT(p[0], -0.25);
  for (const Vec3& p : split[1]) EXPECT_GE(p[0], -0.25);
  // A piece reaching less than 10 mm to one side of its front stays whole.
  EXPECT_EQ(nerve::side_groups(block({-20, -10, 0}, 30, 40, 1), 0.5).size(), 1u);
  EXPECT_TRUE(nerve::side_groups({}, 0.5).empty());
}

// ---- the export ----

void install(const Volume& volume, std::vector<uint8_t> labels = {}) {
  vt_reset();
  state().volume = volume;
  state().ai_label_map = std::move(labels);
}

TEST(VtNerves, AnswersTheLayoutWithFlagsAndFallsBackToTheCt) {
  vt_reset();
  EXPECT_EQ(vt_nerves(), -1);
  EXPECT_EQ(result_text(), "Open a CBCT first.");

  // Labels with a bridged canal on the right and one on the left.
  const auto line = nerve::resample(right_canal(), 0.25);
  std::vector<Vec3> back(line.begin(), line.begin() + 90), front(line.begin() + 130, line.end());
  Drawing d;
  d.tube(back).tube(front).tube(mirrored(right_canal()));
  const auto expected = d.canals();
  ASSERT_TRUE(expected && expected->right && expected->left);
  install(d.volume, d.labels);
  ASSERT_EQ(vt_nerves(), 0) << result_text();
  const auto n = result_numbers();
  const auto right = expected->right->spans(), left = expected->left->spans();
  const std::size_t r = right.points.size(), l = left.points.size();
  ASSERT_EQ(n.size(), 2 + 3 * (r + l) + 2 + (r - 1) + (l - 1) + 1);
  EXPECT_EQ(n[0], double(r));
  EXPECT_EQ(n[1], double(l));
  EXPECT_EQ(n[2 + 3 * r], left.points[0][0]);
  const std::size_t flags = 2 + 3 * (r + l);
  EXPECT_EQ(n[flags], 0);
  EXPECT_EQ(n[flags + 1], 0);
  for (std::size_t i = 0; i + 1 < r; ++i) EXPECT_EQ(n[flags + 2 + i], right.bridged[i] ? 1 : 0) << i;
  EXPECT_GT(std::count(right.bridged.begin(), right.bridged.end(), true), 0);
  EXPECT_EQ(n.back(), 1);

  // Labels that give no acceptable canal fall back to the CT search, which needs a mandible.
  Drawing winding;
  winding.tube({{30, 30, -10}, {45, 22, -10}, {30, 15, -10}, {45, 8, -10}, {30, 0, -10}});
  install(winding.volume, winding.labels);
  EXPECT_EQ(vt_nerves(), -1);
  EXPECT_EQ(result_text(), kNoMandible);
  install(winding.volume, std::vector<uint8_t>(7, 5));  // a map that does not fit the volume
  EXPECT_EQ(vt_nerves(), -1);
  EXPECT_EQ(result_text(), kNoMandible);
}

TEST(DetectCanals, NeedsAnArchAndSaysWhenItFindsNoCanal) {
  Drawing plain;  // a uniform volume: no canal anywhere
  EXPECT_EQ(detect_canals(plain.volume, std::nullopt).error(), kNoMandible);
  Arch one;
  one.points = {{0, 0, 0}};
  EXPECT_EQ(detect_canals(plain.volume, one).error(), kNoMandible);
  Arch arch;
  arch.points = {{-30, 10, 0}, {0, -20, 0}, {30, 10, 0}};
  EXPECT_EQ(detect_canals(plain.volume, arch).error(), kNoCanals);
}

// ---- both routes on synthetic jaws ----

struct JawPhantom {
  uint64_t seed;
  double voxel;
  std::vector<int> missing;  // empty: the seed chooses
  int metal_crown;
};

void PrintTo(const JawPhantom& p, std::ostream* out) {
  *out << "seed " << p.seed << ", " << p.voxel << " mm voxels, metal crown " << p.metal_crown;
}

struct Jaw {
  phantom::Scan scan;
  json truth;
};

Jaw make_jaw(const JawPhantom& p) {
  phantom::Options o;
  o.seed = p.seed;
  o.voxel = p.voxel;
  o.metal_crown = p.metal_crown;
  if (!p.missing.empty()) o.missing = p.missing;
  o.fov_diameter = 120;
  o.fov_height = 70;
  const auto anatomy = phantom::make_anatomy(o);
  Jaw jaw{phantom::render(anatomy), {}};
  jaw.truth = json::parse(phantom::truth_json(anatomy, jaw.scan.ct));
  return jaw;
}

// The stretch of a true canal inside the scanned field: its longest run of points whose voxel
// is labelled canal.
std::vector<Vec3> in_field(const Jaw& jaw, const char* side) {
  const Volume& v = jaw.scan.ct;
  std::vector<Vec3> best, run;
  for (const auto& point : jaw.truth["canals"][side]) {
    const Vec3 p = point.get<Vec3>();
    long index[3];
    bool inside = true;
    for (int a = 0; a < 3; ++a) {
      index[a] = std::lround((p[a] - v.origin[a]) / v.spacing[a]);
      inside = inside && index[a] >= 0 && index[a] < long(v.dims[a]);
    }
    if (inside && jaw.scan.labels[v.index(index[0], index[1], index[2])] == 5) {
      run.push_back(p);
      if (run.size() > best.size()) best = run;
    } else {
      run.clear();
    }
  }
  return best;
}

struct Accuracy {
  double mean = 0, max = 0, coverage = 0;
};

// Distance from the traced line to the truth over the truth's length, and the share of the
// truth within the canal's radius of the traced line.
Accuracy accuracy(const Canal& canal, std::span<const Vec3> truth, double radius) {
  Accuracy a;
  std::size_t counted = 0;
  for (const Vec3& p : nerve::resample(canal.points, 0.25)) {
    const auto [d, at_end] = to_line(p, truth);
    if (at_end) continue;
    a.mean += d, a.max = std::max(a.max, d), ++counted;
  }
  a.mean = counted ? a.mean / double(counted) : 1e30;
  const auto samples = nerve::resample(truth, 0.25);
  std::size_t covered = 0;
  for (const Vec3& p : samples) covered += to_line(p, canal.points).first <= radius;
  a.coverage = double(covered) / double(samples.size());
  return a;
}

class Jaws : public ::testing::TestWithParam<JawPhantom> {};

// The label route meets every figure on every phantom. The CT search walks the mandible's arch
// found at the teeth (the engine's cached arch), so it sees the canal only where the arch runs
// above it: not behind the last molar, where the canal rises into the ramus, nor at its turn out
// to the mental foramen, and on some phantoms, where that arch covers the front teeth alone, not
// at all (bench/nerve_accuracy.py measures how much it covers). Every canal it does answer must
// lie on the canal of its own side.
TEST_P(Jaws, BothRoutesPutEachCanalOnItsSide) {
  const Jaw jaw = make_jaw(GetParam());
  const double radius = jaw.truth["canals"]["radius"].get<double>();
  const auto label_route = canals_from_labels(jaw.scan.ct, jaw.scan.labels);
  install(jaw.scan.ct);
  const auto ct_route = detect_canals(jaw.scan.ct, cached_arches(state())[0]);
  ASSERT_TRUE(label_route);
  for (const char* side : {"right", "left"}) {
    const bool right = std::string(side) == "right";
    const auto truth = in_field(jaw, side), other = in_field(jaw, right ? "left" : "right");
    ASSERT_GE(nerve::path_length(truth), 30) << side;
    const auto& from_labels = right ? label_route->right : label_route->left;
    ASSERT_TRUE(from_labels) << side;
    EXPECT_FALSE(from_labels->uncertain);
    const Accuracy l = accuracy(*from_labels, truth, radius);
    EXPECT_LE(l.mean, 0.5) << side;
    EXPECT_LE(l.max, 1.5) << side;
    EXPECT_GE(l.coverage, 0.9) << side;

    if (!ct_route) continue;
    const auto& from_ct = right ? ct_route.value().right : ct_route.value().left;
    if (!from_ct) continue;
    const Accuracy c = accuracy(*from_ct, truth, radius);
    EXPECT_LT(c.mean, accuracy(*from_ct, other, radius).mean) << side;
    EXPECT_LE(c.mean, 0.5) << side;
    EXPECT_LE(c.max, 1.5) << side;
  }
}

INSTANTIATE_TEST_SUITE_P(TenPhantoms, Jaws,
                         ::testing::Values(JawPhantom{1, 0.6, {}, 0}, JawPhantom{2, 0.5, {}, 0},
                                           JawPhantom{3, 0.7, {}, 0}, JawPhantom{4, 0.6, {}, 0},
                                           JawPhantom{5, 0.5, {}, 0}, JawPhantom{6, 0.7, {}, 0},
                                           JawPhantom{7, 0.5, {}, 36}, JawPhantom{8, 0.6, {46, 47}, 0},
                                           JawPhantom{9, 0.6, {35, 36, 37}, 0}, JawPhantom{10, 0.5, {}, 0}),
                         [](const auto& info) { return "seed" + std::to_string(info.param.seed); });

// A phantom whose teeth arch reaches the molars on both sides.
const Jaw& molar_jaw() {
  static const Jaw jaw = make_jaw({1, 0.6, {}, 0});
  return jaw;
}

TEST(VtNerves, FindsBothCanalsUnderTheTeethInTheCt) {
  const Jaw& jaw = molar_jaw();
  install(jaw.scan.ct);
  ASSERT_EQ(vt_nerves(), 0) << result_text();
  const auto n = result_numbers();
  const std::size_t r = std::size_t(n[0]), l = std::size_t(n[1]);
  ASSERT_GE(r, 2u);
  ASSERT_GE(l, 2u);
  EXPECT_EQ(n.back(), 0);
  const std::size_t flags = 2 + 3 * (r + l);
  EXPECT_EQ(n[flags], 0);  // neither side uncertain, nothing bridged
  EXPECT_EQ(n[flags + 1], 0);
  EXPECT_EQ(std::count(n.begin() + long(flags), n.end() - 1, 1.0), 0);
  const double radius = jaw.truth["canals"]["radius"].get<double>();
  for (const char* side : {"right", "left"}) {
    const bool right = std::string(side) == "right";
    Canal canal;
    for (std::size_t i = 0; i < (right ? r : l); ++i) {
      const double* p = &n[2 + 3 * (right ? i : r + i)];
      canal.points.push_back({p[0], p[1], p[2]});
    }
    const Accuracy a = accuracy(canal, in_field(jaw, side), radius);
    EXPECT_LE(a.mean, 0.5) << side;
    EXPECT_LE(a.max, 1.5) << side;
    EXPECT_GE(a.coverage, 0.15) << side;
    EXPECT_GE(nerve::path_length(canal.points), 10) << side;
  }
}

TEST(VtNerves, AnswersTheSameOnOneAndTwoThreads) {
  const Jaw& jaw = molar_jaw();
  for (bool labels : {false, true}) {
    std::vector<std::vector<double>> answers;
    for (unsigned threads : {0u, 1u}) {  // the calling thread alone, then one worker beside it
      std::string error;
      if (threads) ASSERT_TRUE(start_pool(threads, error)) << error;
      install(jaw.scan.ct, labels ? jaw.scan.labels : std::vector<uint8_t>{});
      EXPECT_EQ(vt_nerves(), 0) << result_text();
      answers.push_back(result_numbers());
      stop_pool();
    }
    EXPECT_EQ(answers[0], answers[1]) << (labels ? "labels" : "CT");
    EXPECT_EQ(answers[0].back(), labels ? 1 : 0);
  }
}

}  // namespace
}  // namespace vt
