// Segmentation from the cloud service's label map: the jaw objects from its label values, the
// teeth by their own numbers (a jaw without numbers goes to the tooth finder), every surface
// moved onto the grey-value edge.
#include <cmath>
#include <limits>

#include "arch/classes.h"
#include "base/pool.h"
#include "refine/refine.h"
#include "segment/masks.h"
#include "volume/levels.h"

namespace vt {

namespace {

using namespace segment_masks;

// Builds segmentation objects from a label map. One parallel pass records each label value's
// bounding box and which jaws carry a class value (3 upper, 4 lower) or tooth numbers. The median
// tooth contrast above the volume's tissue peak then sets a brightness limit. The four jaw objects
// come from fixed value sets, and each is moved onto the grey edge. Teeth with their own numbers
// become surfaces built within their boxes; a jaw that has its class value but no numbers is sent
// to the tooth finder instead. All the work runs as separate tasks through run_tasks.
constexpr double kJawSigma = 0.2, kToothSigma = 0.15;  // mm
constexpr double kToothDrop = 0.175;                   // of the tooth contrast
constexpr double kBrightShare = 1.6;                   // of the tooth contrast above the tissue peak

// Passes values 11 to 48 whose units digit is 1 to 8; for example 31 and 48 pass, while 29 and 50
// fail.
bool is_tooth_number(int value) {
  return value >= 11 && value <= 48 && value % 10 >= 1 && value % 10 <= 8;
}

struct MapSummary {
  std::array<VoxelBox, 256> boxes{};  // per label value
  std::vector<int> numbers;           // tooth numbers present, increasing
  std::array<bool, 2> has_class{};    // lower (4), upper (3) present
  std::array<bool, 2> has_numbers{};  // lower, upper numbers present
};

MapSummary summarise(const Volume& volume, std::span<const uint8_t> labels) {
  // Each slice keeps 256 boxes whose low corner starts at ~0u and high at 0, with high stored one
  // past the last voxel; the slices are merged per value below.
  const auto per_slice = parallel_map<std::array<std::array<uint32_t, 6>, 256>>(volume.dims[2], [&](std::size_t z) {
    std::array<std::array<uint32_t, 6>, 256> b;
    for (auto& box : b) box = {~0u, ~0u, ~0u, 0, 0, 0};
    for (uint32_t y = 0; y < volume.dims[1]; ++y)
      for (uint32_t x = 0; x < volume.dims[0]; ++x) {
        auto& box = b[labels[volume.index(x, y, uint32_t(z))]];
        const uint32_t at[3] = {x, y, uint32_t(z)};
        for (int a = 0; a < 3; ++a) box[a] = std::min(box[a], at[a]), box[3 + a] = std::max(box[3 + a], at[a] + 1);
      }
    return b;
  });
  MapSummary summary;
  for (int value = 0; value < 256; ++value) {
    VoxelBox& box = summary.boxes[std::size_t(value)];
    box = {{~0u, ~0u, ~0u}, {0, 0, 0}};
    for (const auto& slice : per_slice)
      for (int a = 0; a < 3; ++a)
        box.low[a] = std::min(box.low[a], slice[std::size_t(value)][a]),
        box.high[a] = std::max(box.high[a], slice[std::size_t(value)][3 + a]);
    // A value never seen keeps low above high; its box is reset to the default and it adds no
    // flags.
    if (box.empty()) {
      box = {};
      continue;
    }
    if (value == 3 || value == 4) summary.has_class[value == 3 ? 1 : 0] = true;
    if (is_tooth_number(value)) {
      summary.numbers.push_back(value);
      // Numbers below 30 (quadrants 1 and 2) count as upper, matching has_class index 1 for value
      // 3.
      summary.has_numbers[value < 30 ? 1 : 0] = true;
    }
  }
  return summary;
}

// The smaller of the jaws' (tooth median - tissue peak); NaN when no jaw has tooth voxels.
double tooth_contrast(const Volume& volume, std::span<const uint8_t> labels, double peak) {
  double contrast = std::numeric_limits<double>::quiet_NaN();
  for (bool upper : {false, true}) {
    Values own = values_of({upper ? 3 : 4});
    add_tooth_numbers(own, upper);
    const double m = median(volume, labels, own);
    // A jaw whose median is NaN is skipped, so the result stays NaN only when neither jaw gives a
    // median.
    if (std::isnan(m)) continue;
    contrast = std::isnan(contrast) ? m - peak : std::min(contrast, m - peak);
  }
  return contrast;
}

void refine_jaw(const Volume& volume, std::span<const uint8_t> labels, SegmentObject& object, const Values& own,
                float bright) {
  if (object.mesh.empty()) return;
  const double inside = median(volume, labels, own), outside = outside_median(volume, object.mesh);
  EdgeParams params;
  params.own = own;
  params.labels = labels;
  params.sigma = kJawSigma;
  // The edge step is a quarter of the gap between the medians inside the jaw's own values and just
  // outside its mesh.
  params.g = float((inside - outside) / 4);
  params.bright = bright;
  to_edge(volume, object.mesh, params);
}

void refine_teeth(const Volume& volume, std::span<const uint8_t> labels, std::vector<SegmentObject>& teeth,
                  const std::vector<Values>& own, double contrast, float bright) {
  // Without a contrast there is no step size, so the tooth meshes stay as built.
  if (std::isnan(contrast)) return;
  parallel_chunks(teeth.size(), [&](std::size_t t) {
    EdgeParams params;
    params.own = own[t];
    params.labels = labels;
    params.sigma = kToothSigma;
    params.g = float(kToothDrop * contrast);
    params.bright = bright;
    to_edge(volume, teeth[t].mesh, params);
  });
}

struct JawMask {
  uint32_t id;
  Values values;
  bool bright_limited;
};

std::vector<JawMask> jaw_masks() {
  JawMask mandible{1, values_of({2, 5}), false}, lower{2, values_of({2, 4, 5}), true};
  JawMask maxilla{3, values_of({1, 6}), false}, upper{4, values_of({1, 3, 6}), true};
  add_tooth_numbers(lower.values, false);
  add_tooth_numbers(upper.values, true);
  return {mandible, lower, maxilla, upper};
}

// The teeth of the jaws handed to the tooth finder, with their own values (3 or 4).
std::vector<SegmentObject> found_teeth(const Volume& volume, std::span<const uint8_t> labels,
                                       const std::array<bool, 2>& handed, std::vector<Values>& own) {
  const auto geometry = label_geometry(volume, labels);
  if (!geometry) return {};
  const auto record = find_teeth(volume, *geometry, labels);
  if (!record) return {};
  auto tooth_class = [&](uint32_t x, uint32_t y, uint32_t z) { return int(labels[volume.index(x, y, z)]); };
  std::vector<SegmentObject> out;
  for (auto& object : tooth_objects(volume, *record, tooth_class)) {
    // Numbers below 30 are upper, the same split summarise uses.
    const bool upper = object.id < 30;
    if (!handed[upper ? 1 : 0]) continue;
    // own grows in step with out, so own[t] stays paired with the t-th tooth when the caller
    // appends these after its numbered teeth.
    own.push_back(values_of({upper ? 3 : 4}));
    out.push_back(std::move(object));
  }
  return out;
}

}  // namespace

std::vector<SegmentObject> segment_from_service(const Volume& volume, std::span<const uint8_t> labels) {
  if (labels.size() != volume.voxel_count()) return {};
  const MapSummary summary = summarise(volume, labels);
  const double peak = levels(volume).peak;
  const double contrast = tooth_contrast(volume, labels, peak);
  // Worked example: a peak of 100 and a contrast of 1000 give a limit of 1700. A NaN contrast
  // leaves an infinite limit, so nothing is cut by brightness.
  const float bright = std::isnan(contrast) ? std::numeric_limits<float>::infinity() : float(peak + kBrightShare * contrast);
  // A jaw is handed to the tooth finder when its class value exists but it has no tooth numbers of
  // its own.
  const std::array<bool, 2> handed{summary.has_class[0] && !summary.has_numbers[0],
                                   summary.has_class[1] && !summary.has_numbers[1]};
  const auto masks = jaw_masks();
  std::vector<std::function<std::vector<SegmentObject>()>> tasks;
  for (const JawMask& mask : masks)
    tasks.push_back([&volume, labels, mask, bright] {
      SegmentObject object = object_of_values(volume, labels, mask.id, mask.values);
      refine_jaw(volume, labels, object, mask.values,
                 mask.bright_limited ? bright : std::numeric_limits<float>::infinity());
      return std::vector<SegmentObject>{std::move(object)};
    });
  tasks.push_back([&] {
    std::vector<Values> own;
    std::vector<SegmentObject> teeth;
    for (int number : summary.numbers) {
      if (handed[number < 30 ? 1 : 0]) continue;
      const Values values = values_of({number});
      const VoxelMask mask = [&, number](uint32_t x, uint32_t y, uint32_t z) {
        return labels[volume.index(x, y, z)] == number;
      };
      // The surface is built only within that number's own box from the summary.
      teeth.push_back({uint32_t(number), surface_of(volume, mask, summary.boxes[std::size_t(number)])});
      own.push_back(values);
    }
    // The finder's teeth are appended after the numbered ones, and own was extended in the same
    // order, so refine_teeth pairs values and meshes by index.
    auto found = found_teeth(volume, labels, handed, own);
    for (auto& t : found) teeth.push_back(std::move(t));
    refine_teeth(volume, labels, teeth, own, contrast, bright);
    return teeth;
  });
  return run_tasks(tasks);
}

}  // namespace vt
