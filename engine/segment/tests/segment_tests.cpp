#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <utility>

#include "base/pool.h"
#include "phantom/phantom.h"
#include "segment/segment.h"

using namespace vt;
using nlohmann::json;

namespace {

// ---- The building blocks ----

TEST(SegmentDistance, MatchesBruteForceOnAnAnisotropicGrid) {
  const std::array<uint32_t, 3> dims{9, 7, 6};
  const Vec3 step{0.5, 0.7, 1.1};
  std::mt19937 random(5);
  std::vector<uint8_t> set(std::size_t(dims[0]) * dims[1] * dims[2]);
  for (auto& s : set) s = random() % 4 != 0;
  const auto found = distance_squared(set, dims, step);
  for (std::size_t i = 0; i < set.size(); ++i) {
    double best = set[i] ? std::numeric_limits<double>::infinity() : 0;
    for (std::size_t j = 0; set[i] && j < set.size(); ++j) {
      if (set[j]) continue;
      double d = 0;
      std::size_t a = i, b = j;
      for (int k = 0; k < 3; ++k) {
        const double delta = (double(a % dims[k]) - double(b % dims[k])) * step[k];
        d += delta * delta;
        a /= dims[k], b /= dims[k];
      }
      best = std::min(best, d);
    }
    ASSERT_NEAR(found[i], best, 1e-4 * (1 + best)) << "cell " << i;
  }
  const auto full = distance_squared(std::vector<uint8_t>(set.size(), 1), dims, step);
  EXPECT_TRUE(std::isinf(full[0]));
}

// Two balls of radius 5 touching through a neck: two basins unless the merge depth is larger
// than the drop from the peaks to the neck; equal peaks number the one at the lower index first.
TEST(SegmentWatershed, SplitsAtANarrowNeckUnlessShallowAndKeepsItsTieOrder) {
  const std::array<uint32_t, 3> dims{26, 13, 13};
  std::vector<uint8_t> set(std::size_t(dims[0]) * dims[1] * dims[2], 0);
  auto index = [&](uint32_t x, uint32_t y, uint32_t z) { return (std::size_t(z) * dims[1] + y) * dims[0] + x; };
  for (uint32_t z = 0; z < dims[2]; ++z)
    for (uint32_t y = 0; y < dims[1]; ++y)
      for (uint32_t x = 0; x < dims[0]; ++x) {
        const double dy = double(y) - 6, dz = double(z) - 6;
        const double left = std::hypot(double(x) - 6.5, dy, dz), right = std::hypot(double(x) - 18.5, dy, dz);
        const bool neck = std::hypot(dy, dz) <= 1.5;
        set[index(x, y, z)] = left <= 5 || right <= 5 || neck;
      }
  const auto distance = distance_squared(set, dims, {1, 1, 1});
  const auto split = watershed(distance, {}, dims, 0.4);
  EXPECT_EQ(split[index(6, 6, 6)], 1u);
  EXPECT_EQ(split[index(18, 6, 6)], 2u);
  EXPECT_EQ(*std::max_element(split.begin(), split.end()), 2u);
  EXPECT_EQ(split[0], 0u);
  const auto joined = watershed(distance, {}, dims, 10);
  EXPECT_EQ(joined[index(6, 6, 6)], 1u);
  EXPECT_EQ(joined[index(18, 6, 6)], 1u);
  // Groups keep the halves apart even when the merge depth would join them.
  std::vector<uint8_t> group(set.size());
  for (std::size_t i = 0; i < set.size(); ++i) group[i] = i % dims[0] < 13 ? 1 : 2;
  const auto grouped = watershed(distance, group, dims, 10);
  EXPECT_NE(grouped[index(6, 6, 6)], grouped[index(18, 6, 6)]);
}

// Numbering a quadrant: teeth at the typical centres, the same scaled, and a gap for a missing tooth.
TEST(SegmentNumbering, FitsTypicalCentresAcrossScalesAndGaps) {
  for (bool upper : {true, false}) {
    const auto& widths = ToothWidths::of(upper);
    std::vector<double> centres;
    double before = 0;
    for (double w : widths) centres.push_back(before + w / 2), before += w;
    struct Case {
      double scale;
      std::vector<int> present;
    };
    for (const Case& c : {Case{1.0, {1, 2, 3, 4, 5, 6, 7, 8}}, Case{1.1, {1, 2, 3, 4, 5, 6, 7}},
                          Case{0.9, {1, 2, 3, 4, 5, 7}}, Case{1.0, {2, 3, 4, 5, 6}}, Case{1.05, {1, 2, 3, 6, 7}}}) {
      std::vector<double> distances;
      for (int p : c.present) distances.push_back(c.scale * centres[std::size_t(p - 1)]);
      EXPECT_EQ(positions(upper, distances), c.present) << (upper ? "upper" : "lower") << " scale " << c.scale;
    }
  }
  EXPECT_TRUE(positions(true, {}).empty());
}

// Typical teeth counted along the width table from the midline (the last position continuing),
// on either side, and back.
TEST(SegmentNumbering, CountsTypicalTeethAlongTheWidthTable) {
  struct Case {
    bool upper;
    double distance, teeth;
  };
  for (const Case& c : {Case{true, 0, 0}, Case{true, 8.5, 1}, Case{true, 11.75, 1.5}, Case{true, -29.5, -4},
                        Case{true, 41, 5.5}, Case{true, 63.5, 8}, Case{true, 67.75, 8.5}, Case{false, 10.5, 2},
                        Case{false, -47.75, -6.5}, Case{false, 73, 9}}) {
    EXPECT_NEAR(ToothWidths::teeth_to(c.upper, c.distance), c.teeth, 1e-9) << c.distance;
    EXPECT_NEAR(ToothWidths::distance_at(c.upper, c.teeth), c.distance, 1e-9) << c.teeth;
  }
}

// ---- Phantom jaws ----

// A coarse phantom with missing teeth on one side only (16 upper right, 36 lower left), so that
// mirrored numbering shows, and a metal crown on 46.
struct Jaws {
  phantom::Scan scan;
  json truth;
  std::set<int> present;
};

const Jaws& jaws() {
  static const Jaws made = [] {
    phantom::Options o;
    o.seed = 3;
    o.voxel = 0.5;
    o.fov_diameter = 110;
    o.fov_height = 60;
    o.missing = std::vector<int>{16, 36};
    o.metal_crown = 46;
    const auto anatomy = phantom::make_anatomy(o);
    Jaws j{phantom::render(anatomy), {}, {}};
    j.truth = json::parse(phantom::truth_json(anatomy, j.scan.ct));
    for (const auto& tooth : j.truth["teeth"]) j.present.insert(tooth["fdi"].get<int>());
    return j;
  }();
  return made;
}

// Every directed edge used as often as its reverse: closed and consistently wound (surface nets
// may join four faces at an edge where voxels touch along it only). Answers the signed volume (mm³).
double closed_volume(const Mesh& mesh, const std::string& what) {
  std::map<std::pair<uint32_t, uint32_t>, int> edges;
  double volume = 0;
  const auto& p = mesh.positions;
  for (std::size_t t = 0; t < mesh.triangle_count(); ++t) {
    const uint32_t* v = &mesh.indices[3 * t];
    for (int k = 0; k < 3; ++k) ++edges[{v[k], v[(k + 1) % 3]}];
    const float *a = &p[3 * v[0]], *b = &p[3 * v[1]], *c = &p[3 * v[2]];
    volume += (double(a[0]) * (double(b[1]) * c[2] - double(b[2]) * c[1]) -
               double(a[1]) * (double(b[0]) * c[2] - double(b[2]) * c[0]) +
               double(a[2]) * (double(b[0]) * c[1] - double(b[1]) * c[0])) / 6;
  }
  std::size_t unmatched = 0;
  for (const auto& [edge, count] : edges) {
    const auto back = edges.find({edge.second, edge.first});
    unmatched += back == edges.end() || back->second != count;
  }
  EXPECT_EQ(unmatched, 0u) << what << ": open or inconsistently wound edges";
  return volume;
}

double dice(const std::vector<uint8_t>& found, const std::vector<uint8_t>& truth, int value,
            const std::function<bool(uint8_t)>& in_truth) {
  std::size_t a = 0, b = 0, both = 0;
  for (std::size_t i = 0; i < found.size(); ++i) {
    const bool f = found[i] == value, t = in_truth(truth[i]);
    a += f, b += t, both += f && t;
  }
  return a + b == 0 ? 1.0 : 2.0 * double(both) / double(a + b);
}

bool same(const std::vector<SegmentObject>& a, const std::vector<SegmentObject>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].id != b[i].id || a[i].mesh.positions != b[i].mesh.positions || a[i].mesh.indices != b[i].mesh.indices)
      return false;
  return true;
}

// With the phantom's classes as the AI map: the four jaw objects and exactly the present teeth,
// each a closed outward surface, every tooth within Dice 0.97 of the truth tooth of its number
// (so numbers mirrored between the patient's sides fail: 16 and 36 are missing, 26 and 46 not),
// the mandible holding its canal, nothing of the upper jaw's bone more than 30 mm above the bite
// plane, and the same bytes on one and two threads.
TEST(SegmentPhantom, LabelMapGivesClosedNumberedObjectsOnAnyThreadCount) {
  const Jaws& j = jaws();
  const auto found = segment_anatomy(j.scan.ct, j.scan.labels, false);
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->ai);
  std::set<int> teeth;
  std::vector<uint32_t> jaw_ids;
  for (const auto& object : found->objects) {
    const double volume = closed_volume(object.mesh, "object " + std::to_string(object.id));
    EXPECT_GT(volume, 30) << "object " << object.id;
    if (object.id > 10) teeth.insert(int(object.id));
    else jaw_ids.push_back(object.id);
  }
  EXPECT_EQ(jaw_ids, (std::vector<uint32_t>{1, 2, 3, 4}));
  EXPECT_EQ(teeth, j.present);

  const auto labels = label_volume(j.scan.ct, found->objects);
  for (int fdi : j.present)
    EXPECT_GE(dice(labels, j.scan.teeth, fdi, [&](uint8_t t) { return t == fdi; }), 0.97) << "tooth " << fdi;
  EXPECT_GE(dice(labels, j.scan.labels, 2, [](uint8_t c) { return c == 2 || c == 5; }), 0.97);
  std::size_t canal = 0, canal_in_mandible = 0;
  for (std::size_t i = 0; i < labels.size(); ++i)
    if (j.scan.labels[i] == 5) ++canal, canal_in_mandible += labels[i] == 2;
  ASSERT_GT(canal, 0u);
  EXPECT_GE(double(canal_in_mandible), 0.97 * double(canal));

  // The skull above the upper jaw is left out: the map's upper bone reaches about 38 mm above the
  // phantom's bite plane, the object stops 30 mm above the plane the engine finds in the map (which
  // sits up to 6 mm above the phantom's on this case).
  Plane bite{{}, {}};
  for (int k = 0; k < 3; ++k) {
    bite.point[k] = j.truth["bitePlane"]["point"][k].get<double>();
    bite.normal[k] = j.truth["bitePlane"]["normal"][k].get<double>();
  }
  const Volume& ct = j.scan.ct;
  double top_of_map = -1e9, top_of_object = -1e9;
  for (uint32_t z = 0; z < ct.dims[2]; ++z)
    for (uint32_t y = 0; y < ct.dims[1]; ++y)
      for (uint32_t x = 0; x < ct.dims[0]; ++x) {
        const std::size_t i = ct.index(x, y, z);
        if (j.scan.labels[i] != 1 && labels[i] != 1) continue;
        const double step[3] = {x * ct.spacing[0], y * ct.spacing[1], z * ct.spacing[2]};
        Vec3 p = ct.origin;
        for (int a = 0; a < 3; ++a)
          for (int k = 0; k < 3; ++k) p[k] += ct.axes[a][k] * step[a];
        const double h = bite.height(p);
        if (j.scan.labels[i] == 1) top_of_map = std::max(top_of_map, h);
        if (labels[i] == 1) top_of_object = std::max(top_of_object, h);
      }
  EXPECT_GT(top_of_map, 37);
  EXPECT_LT(top_of_object, 30 + 7) << "upper jaw bone kept far above the bite plane";

  std::string error;
  ASSERT_TRUE(start_pool(2, error)) << error;
  const auto pooled = segment_anatomy(j.scan.ct, j.scan.labels, false);
  stop_pool();
  ASSERT_TRUE(pooled);
  EXPECT_TRUE(same(found->objects, pooled->objects));
}

// From the grey values alone, every tooth numbered as the phantom numbers it (the found tooth's
// voxels are mostly the truth tooth of its number) and no tooth more. On this phantom the upper
// left second premolar and first molar come out of the watershed as one region of 17 mm, which
// cut by the width at its middle (a premolar's, 6.5 mm) made three teeth and numbered the
// quadrant's molars one place too far back.
TEST(SegmentPhantom, GreyValuesNumberEveryToothOfAQuadrantInItsPlace) {
  phantom::Options o;
  o.seed = 1;
  o.voxel = 0.4;
  o.fov_diameter = 110;
  o.fov_height = 60;
  const auto anatomy = phantom::make_anatomy(o);
  const phantom::Scan scan = phantom::render(anatomy);
  const json truth = json::parse(phantom::truth_json(anatomy, scan.ct));
  std::set<int> present;
  for (const auto& tooth : truth["teeth"]) present.insert(tooth["fdi"].get<int>());

  const auto found = segment_anatomy(scan.ct, {}, false);
  ASSERT_TRUE(found);
  const auto labels = label_volume(scan.ct, found->objects);
  std::map<int, std::map<int, std::size_t>> overlap;  // found number -> truth number -> voxels
  for (std::size_t i = 0; i < labels.size(); ++i)
    if (labels[i] > 10 && scan.teeth[i] > 10) ++overlap[labels[i]][scan.teeth[i]];
  std::set<int> numbers;
  for (const auto& object : found->objects)
    if (object.id > 10) numbers.insert(int(object.id));
  EXPECT_EQ(numbers, present);
  for (const auto& [number, truths] : overlap) {
    const auto most = std::max_element(truths.begin(), truths.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    EXPECT_EQ(most->first, number) << "tooth " << number << " lies on the phantom's tooth " << most->first;
  }
}

// A map holding only background falls back to the grey values (AI flag 0); the classical objects
// are closed, the jaw objects all there, and the answer the same on one and two threads.
TEST(SegmentPhantom, BackgroundOnlyMapFallsBackToTheGreyValuesOnAnyThreadCount) {
  const Jaws& j = jaws();
  const std::vector<uint8_t> background(j.scan.labels.size(), 0);
  const auto found = segment_anatomy(j.scan.ct, background, false);
  ASSERT_TRUE(found);
  EXPECT_FALSE(found->ai);
  std::vector<uint32_t> jaw_ids;
  std::size_t teeth = 0;
  for (const auto& object : found->objects) {
    EXPECT_GT(closed_volume(object.mesh, "object " + std::to_string(object.id)), 30) << "object " << object.id;
    if (object.id <= 4) jaw_ids.push_back(object.id);
    else ++teeth;
  }
  EXPECT_EQ(jaw_ids, (std::vector<uint32_t>{1, 2, 3, 4}));
  EXPECT_GT(teeth, 0u);

  std::string error;
  ASSERT_TRUE(start_pool(2, error)) << error;
  const auto pooled = segment_anatomy(j.scan.ct, background, false);
  stop_pool();
  ASSERT_TRUE(pooled);
  EXPECT_FALSE(pooled->ai);
  EXPECT_TRUE(same(found->objects, pooled->objects));
}

// A scan with nothing in it gives no objects at all.
TEST(SegmentPhantom, AnEmptyScanGivesNothing) {
  Volume empty;
  empty.dims = {40, 40, 30};
  empty.spacing = {0.5, 0.5, 0.5};
  empty.voxels.assign(empty.voxel_count(), -1000);
  empty.hu_min = empty.hu_max = -1000;
  EXPECT_FALSE(segment_anatomy(empty, {}, false));
}

}  // namespace
