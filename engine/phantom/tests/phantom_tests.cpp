/*
 * Google Test checks of the phantom. Most tests share one rendered case (seed 5, teeth 36 and 14
 * missing), built on first use and only read afterwards. They compare its truth JSON with the
 * label volume, the grey values and the tissue model. Other tests make small coarse phantoms of
 * their own. These check that output is byte-identical with and without a two-thread pool, and
 * that the DICOM series reads back through the wasm export functions and through dcmdump and
 * pydicom. The pooled test stops its pool before comparing, and the DICOM round trip resets the
 * export state before and after each use.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "base/pool.h"
#include "phantom/phantom.h"
#include "phantom/tissue.h"
#include "wasm/abi.h"
#include "wasm/dicom_exports.h"
#include "wasm/state.h"
#include "wasm/volume_exports.h"

namespace vt::phantom {
namespace {

using nlohmann::json;

// 0.5 mm voxels over a 120 × 80 mm field give 240 × 240 × 160 voxels.
Options small_options(uint64_t seed) {
  Options o;
  o.seed = seed;
  o.voxel = 0.5;
  o.fov_diameter = 120;
  o.fov_height = 80;
  return o;
}

// A coarse grid, quick to make, for checks that do not need fine anatomy.
Options coarse_options(uint64_t seed, double height) {
  // At 0.8 mm the field is 150 voxels across.
  Options o = small_options(seed);
  o.voxel = 0.8;
  o.fov_height = height;
  return o;
}

struct Case {
  Anatomy anatomy;
  Scan scan;
  json truth;
};

const Case& shared_case() {
  // A function-local static, built on the first call and reused by every later test in the
  // process, so tests must only read it.
  static const Case c = [] {
    Options o = small_options(5);
    o.missing = std::vector<int>{36, 14};
    Anatomy a = make_anatomy(o);
    Scan s = render(a);
    // The truth comes out as text and is parsed here for lookups.
    json t = json::parse(truth_json(a, s.ct));
    return Case{std::move(a), std::move(s), std::move(t)};
  }();
  return c;
}

Vec3 as_vec(const json& j) { return {j[0].get<double>(), j[1].get<double>(), j[2].get<double>()}; }

// The voxel nearest a patient point: its grey value and label.
std::pair<int, int> voxel_at(const Scan& s, const Vec3& p) {
  const Volume& v = s.ct;
  std::size_t index[3];
  for (int k = 0; k < 3; ++k) {
    // Rounds to the nearest voxel centre: 10.3 mm from the origin at 0.5 mm spacing gives 20.6, so
    // index 21.
    long i = std::lround((p[k] - v.origin[k]) / v.spacing[k]);
    EXPECT_TRUE(i >= 0 && i < long(v.dims[k])) << "point outside the grid";
    // A point off the grid fails the test but is clamped, so the read stays in bounds.
    index[k] = std::size_t(std::clamp(i, 0L, long(v.dims[k]) - 1));
  }
  std::size_t i = v.index(index[0], index[1], index[2]);
  return {v.voxels[i], s.labels[i]};
}

TEST(PhantomOptions, RefusesUnusableValues) {
  struct Bad {
    const char* what;
    void (*change)(Options&);
  };
  const Bad cases[] = {
      {"voxel too small", [](Options& o) { o.voxel = 0.05; }},
      {"voxel not a number", [](Options& o) { o.voxel = std::nan(""); }},
      {"field too narrow", [](Options& o) { o.fov_diameter = 10; }},
      {"field too low", [](Options& o) { o.fov_height = 5; }},
      {"grid too large", [](Options& o) { o.voxel = 0.1, o.fov_diameter = 200, o.fov_height = 200; }},
      {"negative noise", [](Options& o) { o.noise = -1; }},
      {"wisdom tooth", [](Options& o) { o.missing = std::vector<int>{38}; }},
      {"no such quadrant", [](Options& o) { o.missing = std::vector<int>{56}; }},
      {"metal on a missing tooth", [](Options& o) { o.metal_crown = 36, o.missing = std::vector<int>{36}; }},
  };
  // The defaults must come back with an empty message. Each case makes one change to the defaults
  // and must get a non-empty message.
  EXPECT_EQ(check_options(Options{}), "");
  for (const Bad& bad : cases) {
    Options o;
    bad.change(o);
    EXPECT_NE(check_options(o), "") << bad.what;
  }
}

TEST(PhantomAnatomy, MissingTeethAreAbsentAndNumberedOnTheirOwnSide) {
  const json& truth = shared_case().truth;
  // The missing teeth are expected in sorted order, not in the order they were given.
  EXPECT_EQ(truth["missing"], json::array({14, 36}));
  std::map<int, Vec3> crowns;
  for (const auto& tooth : truth["teeth"]) crowns[tooth["fdi"].get<int>()] = as_vec(tooth["crown"]);
  // Expects the 28 teeth of kinds 1 to 7, less the two missing.
  EXPECT_EQ(crowns.size(), 26u);
  EXPECT_FALSE(crowns.count(36) || crowns.count(14));
  // Quadrants 1 and 4 are on the patient's right: smaller x in LPS than their mirror teeth.
  for (int kind = 1; kind <= 7; ++kind) {
    if (crowns.count(10 + kind) && crowns.count(20 + kind))
      EXPECT_LT(crowns[10 + kind][0], crowns[20 + kind][0]) << "upper kind " << kind;
    if (crowns.count(40 + kind) && crowns.count(30 + kind))
      EXPECT_LT(crowns[40 + kind][0], crowns[30 + kind][0]) << "lower kind " << kind;
    if (crowns.count(10 + kind) && crowns.count(40 + kind))
      EXPECT_GT(crowns[10 + kind][2], crowns[40 + kind][2]) << "upper above lower, kind " << kind;
  }
  for (const char* jaw : {"mandible", "maxilla"}) {
    const auto& arch = truth["arches"][jaw];
    // Each arch runs from the patient's right to left, so x grows along it.
    EXPECT_LT(arch.front()[0].get<double>(), arch.back()[0].get<double>()) << jaw;
  }
}

// How far from p along a direction the label volume holds one of the jaw's classes, bridging
// gaps of up to 2 mm (the soft layers round and between roots).
double run_length(const Scan& s, const Vec3& p, const Vec3& direction, std::initializer_list<int> jaw) {
  double last_inside = 0;
  // Walks in 0.05 mm steps up to 30 mm and stops once more than 2 mm past the last hit. For
  // example, hits up to 5 mm and none after stop the walk at 7.05 and return 5.
  for (double t = 0; t < 30 && t - last_inside <= 2; t += 0.05)
    if (std::count(jaw.begin(), jaw.end(), voxel_at(s, p + direction * t).second)) last_inside = t;
  return last_inside;
}

TEST(PhantomTruth, BoneArchesRunAlongTheMiddleOfEachJawsBone) {
  const Case& c = shared_case();
  const Vec3 up = as_vec(c.truth["bitePlane"]["normal"]), bite = as_vec(c.truth["bitePlane"]["point"]);
  struct Jaw {
    const char* name;
    double lowest, highest;  // mm above the bite plane
    std::initializer_list<int> labels;
  };
  // The labels follow the render test's meanings: 1 and 2 are upper and lower bone, 3 and 4 upper
  // and lower teeth, and 5 the canal. So the mandible's run includes its teeth and canal.
  for (const Jaw& jaw : {Jaw{"mandible", -25, -15, {2, 4, 5}}, Jaw{"maxilla", 15, 25, {1, 3}}}) {
    const auto& arch = c.truth["boneArches"][jaw.name];
    // The loop below skips three points at each end, so i - 1 and i + 1 exist and the arch's ends
    // are left out.
    ASSERT_EQ(arch.size(), 41u) << jaw.name;
    EXPECT_LT(arch.front()[0].get<double>(), arch.back()[0].get<double>()) << jaw.name << " runs right to left";
    const double height = dot(as_vec(arch[0]) - bite, up);
    EXPECT_GT(height, jaw.lowest) << jaw.name;
    EXPECT_LT(height, jaw.highest) << jaw.name;
    for (std::size_t i = 3; i + 3 < arch.size(); ++i) {
      const Vec3 p = as_vec(arch[i]);
      // Every point sits at the first point's height, so each arch lies parallel to the bite
      // plane.
      EXPECT_NEAR(dot(p - bite, up), height, 1e-9) << jaw.name << " point " << i;
      // Outward: across the arch's direction in the horizontal section, away from its inside.
      const Vec3 outward = normalized(cross(as_vec(arch[i + 1]) - as_vec(arch[i - 1]), up));
      const double out = run_length(c.scan, p, outward, jaw.labels);
      const double in = run_length(c.scan, p, outward * -1.0, jaw.labels);
      // Compared as std::string, since comparing two char pointers would compare addresses.
      if (jaw.name == std::string("mandible")) {
        // The body's section: the middle within the label volume's half voxel at each face.
        EXPECT_NEAR(out, in, 2 * c.scan.ct.spacing[0]) << "mandible point " << i;
      } else {
        // The ridge's outer face lies its half width (4.3 to 8 mm) outward; the palate widens
        // the bone inward only.
        EXPECT_GT(out, 3.5) << "maxilla point " << i;
        EXPECT_LT(out, 8.5) << "maxilla point " << i;
        EXPECT_GT(in, out - 2 * c.scan.ct.spacing[0]) << "maxilla point " << i;
      }
    }
  }
}

// Each crown's width through its bulge: the tissue there is tooth up to 0.05 mm inside either end and
// no tooth 0.05 mm beyond it; molars are wider than incisors.
TEST(PhantomTruth, CrownWidthsEndAtTheToothSurface) {
  const Case& c = shared_case();
  const TissueModel model(c.anatomy);
  const auto is_tooth = [&](const Vec3& patient) {
    // Asks the tissue model directly, so the check is exact to 0.05 mm rather than to a voxel.
    const int label = model.at(c.anatomy.to_patient.unapply(patient)).label;
    return label == 3 || label == 4;
  };
  ASSERT_GT(c.truth["teeth"].size(), 20u);
  for (const auto& tooth : c.truth["teeth"]) {
    const int fdi = tooth["fdi"].get<int>();
    const Vec3 bulge = as_vec(tooth["bulge"]), buccal = as_vec(tooth["buccal"]);
    const double half = tooth["buccolingual"].get<double>() / 2;
    EXPECT_NEAR(dot(buccal, as_vec(tooth["axis"])), 0, 1e-9) << fdi;
    // Half widths must exceed 4 mm for kinds 6 and 7 and 2 mm for the rest, and stay below 6 mm
    // for all.
    EXPECT_GT(half, fdi % 10 >= 6 ? 4.0 : 2.0) << fdi;
    EXPECT_LT(half, 6.0) << fdi;
    for (double side : {1.0, -1.0}) {
      EXPECT_TRUE(is_tooth(bulge + buccal * (side * (half - 0.05)))) << fdi << " side " << side;
      EXPECT_FALSE(is_tooth(bulge + buccal * (side * (half + 0.05)))) << fdi << " side " << side;
    }
  }
}

TEST(PhantomRender, LabelsAndGreyValuesAgreeAtKnownPoints) {
  const Case& c = shared_case();
  for (const auto& tooth : c.truth["teeth"]) {
    Vec3 inside_crown = as_vec(tooth["crown"]) - as_vec(tooth["axis"]) * 2.5;
    auto [grey, label] = voxel_at(c.scan, inside_crown);
    int fdi = tooth["fdi"].get<int>();
    EXPECT_EQ(label, fdi < 30 ? 3 : 4) << "crown of " << fdi;
    // grey_of gives dentin and enamel means of 2000 and 2750, so 1500 leaves room for blur and
    // noise.
    EXPECT_GT(grey, 1500) << "crown of " << fdi;
    Vec3 beyond_apex = as_vec(tooth["apex"]) - as_vec(tooth["axis"]) * 3.5;
    auto [bone_grey, bone_label] = voxel_at(c.scan, beyond_apex);
    EXPECT_EQ(bone_label, fdi < 30 ? 1 : 2) << "bone beyond the apex of " << fdi;
    EXPECT_GT(bone_grey, 150) << "bone beyond the apex of " << fdi;
  }
  Vec3 down = as_vec(c.truth["bitePlane"]["normal"]) * -1.0;
  for (const char* side : {"right", "left"}) {
    const auto& canal = c.truth["canals"][side];
    ASSERT_GT(canal.size(), 20u);
    // Checks every fifth canal point, leaving out ten at each end.
    for (std::size_t i = 10; i + 10 < canal.size(); i += 5) {
      auto [grey, label] = voxel_at(c.scan, as_vec(canal[i]));
      EXPECT_EQ(label, 5) << side << " canal point " << i;
      EXPECT_LT(grey, 800) << side << " canal point " << i;
    }
    // 4 mm below the canal's middle point must be mandible bone.
    auto [grey, label] = voxel_at(c.scan, as_vec(canal[canal.size() / 2]) + down * 4.0);
    EXPECT_EQ(label, 2) << "mandible under the " << side << " canal";
    EXPECT_GT(grey, 150);
  }
  const Volume& v = c.scan.ct;
  // The origin voxel lies about 84.5 mm from the axis (√2 × 59.75), outside the 60 mm radius. So
  // it holds -1000 with no noise and no label.
  auto [corner_grey, corner_label] = voxel_at(c.scan, v.origin);
  EXPECT_EQ(corner_label, 0);
  EXPECT_LT(corner_grey, -900);
}

// The tooth numbers cover exactly the tooth classes, each present tooth on its own jaw's class,
// missing teeth nowhere, and the voxel at each crown holds its own number.
TEST(PhantomRender, ToothNumbersCoverExactlyTheToothClasses) {
  const Case& c = shared_case();
  ASSERT_EQ(c.scan.teeth.size(), c.scan.labels.size());
  // Counts indexed by tooth number.
  std::vector<std::size_t> count(100, 0);
  for (std::size_t i = 0; i < c.scan.labels.size(); ++i) {
    const int label = c.scan.labels[i], fdi = c.scan.teeth[i];
    if (label == 3 || label == 4) {
      // ASSERT stops at the first bad voxel instead of reporting every one.
      ASSERT_TRUE(fdi >= 11 && fdi <= 48) << "tooth voxel " << i << " without a number";
      ASSERT_EQ(label, fdi < 30 ? 3 : 4) << "tooth " << fdi << " on the other jaw's class";
      ++count[fdi];
    } else {
      ASSERT_EQ(fdi, 0) << "voxel " << i << " of class " << label << " numbered " << fdi;
    }
  }
  for (const auto& tooth : c.truth["teeth"]) {
    const int fdi = tooth["fdi"].get<int>();
    // More than 1000 voxels, which is 125 mm³ at 0.5 mm spacing.
    EXPECT_GT(count[fdi], 1000u) << "tooth " << fdi;
    const Vec3 inside_crown = as_vec(tooth["crown"]) - as_vec(tooth["axis"]) * 2.5;
    const Volume& v = c.scan.ct;
    std::size_t index[3];
    // Finds the nearest voxel without voxel_at's bounds check.
    for (int k = 0; k < 3; ++k) index[k] = std::size_t(std::lround((inside_crown[k] - v.origin[k]) / v.spacing[k]));
    EXPECT_EQ(c.scan.teeth[v.index(index[0], index[1], index[2])], fdi);
  }
  for (int fdi : {36, 14}) EXPECT_EQ(count[fdi], 0u) << "missing tooth " << fdi;
}

TEST(PhantomRender, SameSeedGivesTheSameBytesOnAnyThreadCount) {
  Options o = coarse_options(11, 50);
  // The metal crown makes the streaks run, and deflate exercises the compressed files.
  o.metal_crown = 46;
  o.deflate = true;
  Anatomy a = make_anatomy(o);
  // Rendered once before the pool starts, then again from a fresh anatomy with two pool threads.
  Scan alone = render(a);
  auto files_alone = dicom_series(alone, a);
  std::string error;
  ASSERT_TRUE(start_pool(2, error)) << error;
  Anatomy b = make_anatomy(o);
  Scan pooled = render(b);
  auto files_pooled = dicom_series(pooled, b);
  Mesh scan_pooled = dentition_scan(b, false);
  stop_pool();
  EXPECT_EQ(alone.ct.voxels, pooled.ct.voxels);
  EXPECT_EQ(alone.labels, pooled.labels);
  EXPECT_EQ(alone.teeth, pooled.teeth);
  EXPECT_EQ(files_alone, files_pooled);
  EXPECT_EQ(truth_json(a, alone.ct), truth_json(b, pooled.ct));
  // The first anatomy's STL is built after stop_pool, and the other inside the pool.
  EXPECT_EQ(binary_stl(dentition_scan(a, false), "x"), binary_stl(scan_pooled, "x"));
  o.seed = 12;
  // A different seed must change the voxels, so the equalities above cannot pass simply by
  // ignoring the seed.
  Scan other = render(make_anatomy(o));
  EXPECT_NE(alone.ct.voxels, other.ct.voxels);
}

// The scans' vertices, carried into the CT by their poses, lie on the teeth and gums.
TEST(PhantomScans, PosesCarryTheScansOntoTheDentition) {
  const Case& c = shared_case();
  TissueModel model(c.anatomy);
  for (bool upper : {true, false}) {
    Mesh mesh = dentition_scan(c.anatomy, upper);
    ASSERT_GT(mesh.triangle_count(), 10000u);
    const json& m = c.truth["scanPoses"][upper ? "upper" : "lower"];
    std::size_t far = 0, checked = 0;
    // Samples every 97th vertex.
    for (std::size_t i = 0; i < mesh.vertex_count(); i += 97, ++checked) {
      Vec3 p{mesh.positions[3 * i], mesh.positions[3 * i + 1], mesh.positions[3 * i + 2]};
      // The pose is a 4 × 4 matrix stored column by column, with its translation in elements 12 to
      // 14. It carries scan coordinates into the CT grid, and to_patient.unapply then reaches the
      // model's frame.
      Vec3 ct{m[0].get<double>() * p[0] + m[4].get<double>() * p[1] + m[8].get<double>() * p[2] + m[12].get<double>(),
              m[1].get<double>() * p[0] + m[5].get<double>() * p[1] + m[9].get<double>() * p[2] + m[13].get<double>(),
              m[2].get<double>() * p[0] + m[6].get<double>() * p[1] + m[10].get<double>() * p[2] + m[14].get<double>()};
      // within the meshing error of a 0.4 mm sampling grid
      if (std::abs(model.dentition(upper, c.anatomy.to_patient.unapply(ct))) > 0.35) ++far;
    }
    EXPECT_EQ(far, 0u) << (upper ? "upper" : "lower") << " of " << checked;
  }
}

TEST(PhantomScans, TrianglesFaceOutOfTheTeeth) {
  const Case& c = shared_case();
  TissueModel model(c.anatomy);
  Mesh mesh = dentition_scan(c.anatomy, false);
  std::size_t inward = 0, checked = 0;
  // Samples every 31st triangle, carried back to the model's frame the same way.
  for (std::size_t t = 0; t < mesh.triangle_count(); t += 31) {
    Vec3 p[3];
    for (int k = 0; k < 3; ++k) {
      uint32_t i = mesh.indices[3 * t + k];
      Vec3 s{mesh.positions[3 * i], mesh.positions[3 * i + 1], mesh.positions[3 * i + 2]};
      p[k] = c.anatomy.to_patient.unapply(c.anatomy.lower_scan_pose.apply(s));
    }
    Vec3 centre = (p[0] + p[1] + p[2]) * (1.0 / 3);
    Vec3 n = normalized(cross(p[1] - p[0], p[2] - p[0]));
    // A triangle counts as facing inward when the field 0.1 mm along its normal is lower than 0.1
    // mm against it.
    if (model.dentition(false, centre + n * 0.1) < model.dentition(false, centre - n * 0.1)) ++inward;
    ++checked;
  }
  // Only where two crowns touch does the field fold, and the step along the normal may cross it.
  EXPECT_LT(inward * 100, checked) << inward << " of " << checked;
}

// Our own reader assembles the series into the grid it was written from, plain or deflated.
TEST(PhantomDicom, ReadsBackIntoTheSameVolume) {
  Options o = coarse_options(3, 40);
  for (bool deflate : {false, true}) {
    o.deflate = deflate;
    Anatomy a = make_anatomy(o);
    Scan s = render(a);
    // Clears the export state before each series, so the two runs do not mix.
    vt_reset();
    for (const auto& file : dicom_series(s, a)) {
      // Each file is copied into a block from vt_alloc, added, and the block is freed afterwards.
      auto* block = static_cast<uint8_t*>(vt_alloc(uint32_t(file.size())));
      std::memcpy(block, file.data(), file.size());
      ASSERT_EQ(vt_add_dicom(block, uint32_t(file.size())), 0);
      vt_free(block, uint32_t(file.size()));
    }
    // On failure, the message shows the text in state().result.
    ASSERT_EQ(vt_build_volume(), 0) << std::string(state().result.begin(), state().result.end());
    const Volume& read = *state().volume;
    EXPECT_EQ(read.dims, s.ct.dims);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(read.spacing[k], s.ct.spacing[k], 1e-6);
      EXPECT_NEAR(read.origin[k], s.ct.origin[k], 1e-4);
    }
    EXPECT_EQ(read.voxels, s.ct.voxels) << (deflate ? "deflated" : "plain");
    EXPECT_EQ(read.modality, "CT");
    EXPECT_FALSE(read.patient_name.empty());
  }
  vt_reset();
}

// Other DICOM toolkits read the files: dcmdump without complaint, pydicom to the same pixels.
TEST(PhantomDicom, OtherReadersAcceptTheFiles) {
  // The test is skipped, not failed, when a tool is absent.
  if (std::system("command -v dcmdump >/dev/null 2>&1") != 0) GTEST_SKIP() << "dcmdump is not installed";
  if (std::system("/usr/bin/python3 -c 'import pydicom' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "python3-pydicom is not installed";
  // Named by process id, so concurrent runs use separate directories.
  auto dir = std::filesystem::temp_directory_path() / ("phantom-dicom-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  Options o = coarse_options(4, 30);
  for (bool deflate : {false, true}) {
    o.deflate = deflate;
    Anatomy a = make_anatomy(o);
    Scan s = render(a);
    auto files = dicom_series(s, a);
    // Only the middle slice of each series is written and checked.
    std::size_t z = files.size() / 2;
    auto path = dir / (deflate ? "deflated.dcm" : "plain.dcm");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(files[z].data()), files[z].size());
    std::string dump = "dcmdump -q " + path.string() + " >" + (dir / "dump.txt").string() + " 2>&1";
    EXPECT_EQ(std::system(dump.c_str()), 0) << (deflate ? "deflated" : "plain");
    std::ifstream dump_text(dir / "dump.txt");
    std::string line, warnings;
    while (std::getline(dump_text, line))
      if (line.find("W:") == 0 || line.find("E:") == 0) warnings += line + "\n";
    EXPECT_EQ(warnings, "");
    std::size_t probe = s.ct.index(s.ct.dims[0] / 2, s.ct.dims[1] / 3, z);
    // pixel_array is indexed row then column, so this reads the voxel at probe. Adding
    // RescaleIntercept must give the stored value, the modality must be CT, and the series and
    // study UIDs must differ.
    std::string py = "/usr/bin/python3 -c \"import pydicom; d = pydicom.dcmread('" + path.string() +
                     "'); a = d.pixel_array; print(int(a[" + std::to_string(s.ct.dims[1] / 3) + "][" +
                     std::to_string(s.ct.dims[0] / 2) + "]) + int(d.RescaleIntercept), d.Modality, "
                     "d.SeriesInstanceUID == d.StudyInstanceUID)\" >" + (dir / "py.txt").string();
    ASSERT_EQ(std::system(py.c_str()), 0);
    std::ifstream py_text(dir / "py.txt");
    std::getline(py_text, line);
    EXPECT_EQ(line, std::to_string(s.ct.voxels[probe]) + " CT False");
  }
  // Removes the directory and every file in it.
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vt::phantom
