// The scan-to-scan and marker exports: record layouts, placement matrices, messages, and a real
// intra-oral scan matched back onto itself.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "mesh/mesh_file.h"
#include "register/register.h"
#include "register/tests/surfaces.h"
#include "wasm/abi.h"
#include "wasm/register_exports.h"
#include "wasm/state.h"

namespace vt {
namespace {

using testing::known_pose;
using testing::mean_error;

std::string result_text() { return std::string(reinterpret_cast<const char*>(vt_result_ptr()), vt_result_len()); }

std::vector<double> result_numbers() {
  std::vector<double> numbers(vt_result_len() / sizeof(double));
  std::memcpy(numbers.data(), vt_result_ptr(), numbers.size() * sizeof(double));
  return numbers;
}

Rigid answered_pose() { return Rigid::from_numbers(result_numbers()); }

std::vector<double> concat(std::initializer_list<std::vector<double>> parts) {
  std::vector<double> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

std::vector<double> placement(const Rigid& pose) {
  const auto m = pose.placement();
  return {m.begin(), m.end()};
}

// Objects 0 and 1: a lumpy surface as it is, and a copy of it in other coordinates.
void install_pair(const Mesh& surface, const Rigid& copy_frame) {
  vt_reset();
  state().objects.push_back(surface);
  Mesh copy = surface;
  copy.positions = testing::moved(surface.positions, copy_frame);
  compute_normals(copy);
  state().objects.push_back(copy);
}

// ---- markers ----

TEST(VtFitPoints, AnswersThePoseOfOneTwoOrMorePairs) {
  vt_reset();
  const Rigid start = known_pose(1, 2, 3, 0.4, {0, 0, 1});
  const std::vector<double> s{0, 0, 0, 10, 0, 0, 0, 5, 0}, d{20, 0, 0, 20, 10, 0, 15, 0, 0};
  const auto start_numbers = start.numbers();
  const std::vector<double> head(start_numbers.begin(), start_numbers.end());

  auto record = concat({head, {s.begin(), s.begin() + 3}, {d.begin(), d.begin() + 3}});
  ASSERT_EQ(vt_fit_points(record.data(), uint32_t(record.size())), 0) << result_text();
  ASSERT_EQ(result_numbers().size(), 12u);
  EXPECT_EQ(answered_pose().rotation, start.rotation);
  EXPECT_EQ(answered_pose().apply({0, 0, 0}), (Vec3{20, 0, 0}));

  record = concat({head, {s.begin(), s.begin() + 6}, {d.begin(), d.begin() + 6}});
  ASSERT_EQ(vt_fit_points(record.data(), uint32_t(record.size())), 0) << result_text();
  const Rigid two = answered_pose();
  const Vec3 middle = two.apply({5, 0, 0});
  EXPECT_NEAR(middle[0], 20, 1e-12);
  EXPECT_NEAR(middle[1], 5, 1e-12);

  const Rigid truth = known_pose(-4, 9, 2, 1.1, {1, 1, 1});
  std::vector<double> moved_points;
  for (int i = 0; i < 3; ++i) {
    const Vec3 p = truth.apply({s[3 * i], s[3 * i + 1], s[3 * i + 2]});
    moved_points.insert(moved_points.end(), p.begin(), p.end());
  }
  record = concat({head, s, moved_points});
  ASSERT_EQ(vt_fit_points(record.data(), uint32_t(record.size())), 0) << result_text();
  EXPECT_LT(mean_error(std::vector<float>{0, 0, 0, 10, 0, 0, 0, 5, 0}, answered_pose(), truth), 1e-9);
}

TEST(VtFitPoints, RefusesRecordsWithoutAWholePair) {
  vt_reset();
  const std::vector<double> numbers(30, 0.0);
  for (uint32_t count : {0u, 12u, 17u, 19u, 25u}) {
    EXPECT_EQ(vt_fit_points(numbers.data(), count), -1) << count;
    EXPECT_EQ(result_text(), "Place a marker on the scan and one on the CBCT first.") << count;
  }
  EXPECT_EQ(vt_fit_points(nullptr, 18), -1);
  auto broken = numbers;
  broken[14] = INFINITY;
  EXPECT_EQ(vt_fit_points(broken.data(), 18), -1);
  EXPECT_EQ(result_text(), "Place a marker on the scan and one on the CBCT first.");
  EXPECT_EQ(vt_fit_points(numbers.data(), 18), 0);  // no volume needed
}

// ---- scan onto scan ----

TEST(VtMatchMeshes, PlacesFromOntoThePlacedToScan) {
  const Mesh surface = testing::lumpy_surface(50, 70);
  const Rigid copy_frame = known_pose(30, -12, 7, 2.2, {0.4, -1, 0.3});  // object 1 in its own frame
  install_pair(surface, copy_frame);
  // To (object 1) is placed by a matrix that puts it back over object 0, moved by `shown`.
  const Rigid shown = known_pose(5, 0, -2, 0.3, {0, 0, 1});
  const Rigid to_placement = shown.after(copy_frame.inverse());
  const auto record = concat({placement(to_placement), placement(Rigid{})});
  ASSERT_EQ(vt_match_meshes(0, 1, record.data()), 0) << result_text();
  const auto numbers = result_numbers();
  ASSERT_EQ(numbers.size(), 14u);
  EXPECT_LT(mean_error(surface.positions, answered_pose(), shown), 1e-3);
  EXPECT_LT(numbers[12], 1e-3);
  EXPECT_EQ(numbers[13], 1);
}

TEST(VtMatchMeshes, IdenticalScansGiveDeltaZeroAndFitnessOne) {
  const Mesh surface = testing::lumpy_surface(40, 60);
  install_pair(surface, Rigid{});
  const auto record = concat({placement(Rigid{}), placement(known_pose(2, 1, 0, 0.1, {1, 0, 0}))});
  ASSERT_EQ(vt_match_meshes(0, 1, record.data()), 0) << result_text();
  EXPECT_EQ(result_numbers()[12], 0);
  EXPECT_EQ(result_numbers()[13], 1);
}

TEST(VtMatchMeshes, ChecksTheRecordTheScansAndTheMatch) {
  vt_reset();
  const auto record = concat({placement(Rigid{}), placement(Rigid{})});
  EXPECT_EQ(vt_match_meshes(0, 1, nullptr), -1);
  EXPECT_EQ(result_text(), "Not enough memory.");
  EXPECT_EQ(vt_match_meshes(0, 1, record.data()), -1);
  EXPECT_EQ(result_text(), "Unknown scan.");
  Mesh small;
  small.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  small.indices = {0, 1, 2, 0, 2, 3};
  compute_normals(small);
  state().objects = {small, small};
  auto broken = record;
  broken[20] = std::nan("");
  EXPECT_EQ(vt_match_meshes(0, 1, broken.data()), -1);
  EXPECT_EQ(result_text(), "The placement is malformed.");
  EXPECT_EQ(vt_match_meshes(0, 1, record.data()), -1);  // fewer than 10 vertices
  EXPECT_EQ(result_text(), "Couldn't match these two scans.");
  EXPECT_EQ(vt_match_meshes(-1, 1, record.data()), -1);
  EXPECT_EQ(result_text(), "Unknown scan.");
}

// A To placement that throws the scan out of float range leaves nothing to measure: the answer
// says so (largest delta, fitness 0) instead of the grid's sizing running forever.
TEST(VtMatchMeshes, SurvivesAPlacementBeyondFloatRange) {
  const Mesh surface = testing::lumpy_surface(20, 30);
  install_pair(surface, Rigid{});
  auto to_placement = placement(Rigid{});
  for (int i : {0, 5, 10}) to_placement[i] = 1e300;
  const auto record = concat({to_placement, placement(Rigid{})});
  ASSERT_EQ(vt_match_meshes(0, 1, record.data()), 0) << result_text();
  EXPECT_EQ(result_numbers()[12], 1.7976931348623157e308);
  EXPECT_EQ(result_numbers()[13], 0);
}

// Record of vt_match_regions: placements, radius, invert flags, pairs, mark counts, marks.
std::vector<double> regions_record(const Rigid& to_placement, const Rigid& start, double radius, bool pairs,
                                   const std::vector<Vec3>& from_marks, const std::vector<Vec3>& to_marks) {
  auto record = concat({placement(to_placement), placement(start),
                        {radius, 0, 0, pairs ? 1.0 : 0.0, double(from_marks.size()), double(to_marks.size())}});
  for (const auto* marks : {&from_marks, &to_marks})
    for (const Vec3& m : *marks) record.insert(record.end(), m.begin(), m.end());
  return record;
}

TEST(VtMatchRegions, PairsMarksOrFitsTheWholeSurface) {
  const Mesh surface = testing::lumpy_surface(50, 70);
  const Rigid copy_frame = known_pose(-8, 3, 20, 1.4, {1, 0.2, 0});
  install_pair(surface, copy_frame);
  const Rigid to_placement = copy_frame.inverse();  // object 1 placed back over object 0
  // Paired marks: three points on each scan, To's already in the placed frame.
  const std::vector<Vec3> marks{testing::lump_point(0.8, 0.3), testing::lump_point(1.7, 2.5), testing::lump_point(2.4, 4.9)};
  auto record = regions_record(to_placement, Rigid{}, 6, true, marks, marks);
  ASSERT_EQ(vt_match_regions(0, 1, record.data(), uint32_t(record.size())), 0) << result_text();
  EXPECT_LT(mean_error(surface.positions, answered_pose(), Rigid{}), 1e-3);
  // No marks, pairs set: the whole-surface fit from a start close by.
  record = regions_record(to_placement, known_pose(0.3, -0.2, 0.1, 0.01, {0, 1, 0}), 0, true, {}, {});
  ASSERT_EQ(vt_match_regions(0, 1, record.data(), uint32_t(record.size())), 0) << result_text();
  EXPECT_LT(mean_error(surface.positions, answered_pose(), Rigid{}), 0.02);
  EXPECT_GT(result_numbers()[13], 0.95);
  // ... and from a start far off there is nothing to fit.
  record = regions_record(to_placement, known_pose(0, 0, 60, 0, {0, 0, 1}), 0, true, {}, {});
  EXPECT_EQ(vt_match_regions(0, 1, record.data(), uint32_t(record.size())), -1);
  EXPECT_EQ(result_text(), "Nothing of From lies within 1 mm of To: match it first.");
  // Marks on one side only cannot be paired.
  record = regions_record(to_placement, Rigid{}, 6, true, marks, {});
  EXPECT_EQ(vt_match_regions(0, 1, record.data(), uint32_t(record.size())), -1);
  EXPECT_EQ(result_text(), "Couldn't match these two scans: mark more of them.");
}

TEST(VtMatchRegions, RefusesShortOrMalformedRecords) {
  vt_reset();
  auto record = regions_record(Rigid{}, Rigid{}, 1, true, {{0, 0, 0}}, {{1, 1, 1}});
  EXPECT_EQ(vt_match_regions(0, 1, record.data(), 37), -1);
  EXPECT_EQ(result_text(), "Not enough memory.");
  EXPECT_EQ(vt_match_regions(0, 1, nullptr, 44), -1);
  EXPECT_EQ(result_text(), "Not enough memory.");
  struct Case {
    const char* name;
    std::size_t index;
    double value;
  } cases[] = {
      {"more marks than numbers", 36, 2},
      {"a negative count whose sum still fits", 36, -1},  // -1 + 1 marks would read as 0
      {"a count that is not finite", 37, INFINITY},
      {"a radius that is not a number", 32, std::nan("")},
      {"a placement with an infinity", 3, -INFINITY},
  };
  for (const auto& c : cases) {
    auto broken = record;
    broken[c.index] = c.value;
    if (c.index == 36 && c.value < 0) broken[37] = 1, broken.resize(38);  // 38 + 3 (-1 + 1) = 38
    EXPECT_EQ(vt_match_regions(0, 1, broken.data(), uint32_t(broken.size())), -1) << c.name;
    EXPECT_EQ(result_text(), "The marks are malformed.") << c.name;
  }
  // Counts with a fraction are cut to whole marks; then the ids are checked.
  record[36] = 1.7;
  EXPECT_EQ(vt_match_regions(0, 1, record.data(), uint32_t(record.size())), -1);
  EXPECT_EQ(result_text(), "Unknown scan.");
}

// ---- a real intra-oral scan ----

std::filesystem::path intraoral_folder() {
  const char* root = std::getenv("VELTRANE_TESTDATA");
  return std::filesystem::path(root ? root : VT_DEFAULT_TESTDATA) / "meshes" / "intraoral-upper";
}

// The 60 % of the vertices with the smallest x (one side of the arch and its front), with the
// triangles among them.
Mesh cropped(const Mesh& mesh) {
  std::vector<float> xs;
  for (std::size_t i = 0; i < mesh.vertex_count(); ++i) xs.push_back(mesh.positions[3 * i]);
  std::nth_element(xs.begin(), xs.begin() + xs.size() * 6 / 10, xs.end());
  const float cut = xs[xs.size() * 6 / 10];
  Mesh out;
  std::vector<int64_t> kept(mesh.vertex_count(), -1);
  for (std::size_t i = 0; i < mesh.vertex_count(); ++i)
    if (mesh.positions[3 * i] < cut) {
      kept[i] = int64_t(out.vertex_count());
      out.positions.insert(out.positions.end(), mesh.positions.begin() + 3 * i, mesh.positions.begin() + 3 * i + 3);
    }
  for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3)
    if (kept[mesh.indices[t]] >= 0 && kept[mesh.indices[t + 1]] >= 0 && kept[mesh.indices[t + 2]] >= 0)
      for (int k = 0; k < 3; ++k) out.indices.push_back(uint32_t(kept[mesh.indices[t + k]]));
  compute_normals(out);
  return out;
}

// A cropped copy moved by a known pose comes back onto the whole scan: from where it lies when
// the move is moderate, and from the placement the page holds (near the truth) when it is large.
TEST(VtMatchMeshes, BringsACroppedCopyOfARealScanBack) {
  const auto folder = intraoral_folder();
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no intra-oral scans at " << folder;
  std::size_t scans = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".ply") continue;
    std::ifstream stream(entry.path(), std::ios::binary);
    const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(stream), {});
    auto whole = read_mesh(bytes);
    ASSERT_TRUE(whole) << whole.error();
    const Mesh part = cropped(*whole);
    struct Move {
      Rigid truth, start;
    } moves[] = {
        {known_pose(3, -2, 2, 15 * M_PI / 180, {0.3, -0.8, 0.5}), Rigid{}},
        {known_pose(-35, 20, 12, 150 * M_PI / 180, {1, 0.4, 0.2}), known_pose(-33, 18, 11, 140 * M_PI / 180, {1, 0.45, 0.2})},
    };
    for (const Move& move : moves) {
      vt_reset();
      state().objects.push_back(*whole);
      Mesh copy = part;  // the copy in coordinates the truth takes back onto the scan
      copy.positions = testing::moved(part.positions, move.truth.inverse());
      compute_normals(copy);
      state().objects.push_back(copy);
      const auto record = concat({placement(Rigid{}), placement(move.start)});
      ASSERT_EQ(vt_match_meshes(1, 0, record.data()), 0) << result_text();
      const double error = mean_error(copy.positions, answered_pose(), move.truth);
      std::printf("%s: %.4f mm\n", entry.path().filename().c_str(), error);
      EXPECT_LT(error, 0.05) << entry.path().filename();
      EXPECT_GT(result_numbers()[13], 0.99);
    }
    ++scans;
  }
  EXPECT_GT(scans, 0u);
}

}  // namespace
}  // namespace vt
