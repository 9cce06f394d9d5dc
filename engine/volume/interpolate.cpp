// Evening out an unevenly spaced slice stack by linear interpolation along the normal.
#include <algorithm>
#include <cmath>

#include "base/pool.h"
#include "volume/slices.h"

namespace vt {

namespace {

struct Blend {
  std::size_t below;  // the slice below the target; the one above is below + 1
  float weight;       // share of the slice above
};

// Where each of `count` evenly spaced targets falls among the source positions.
std::vector<Blend> blends(const std::vector<double>& distances, std::size_t count) {
  double first = distances.front(), last = distances.back();
  double step = (last - first) / double(count - 1);
  std::vector<Blend> out(count);
  std::size_t segment = 0;
  for (std::size_t k = 0; k < count; ++k) {
    double target = k + 1 == count ? last : first + double(k) * step;
    while (segment + 2 < distances.size() && distances[segment + 1] < target) ++segment;
    double gap = distances[segment + 1] - distances[segment];
    float weight = gap > 0 ? float((target - distances[segment]) / gap) : 0.0f;
    out[k] = {segment, std::clamp(weight, 0.0f, 1.0f)};
  }
  return out;
}

int16_t mix(int16_t a, int16_t b, float weight) {
  float value = std::round(float(a) + weight * (float(b) - float(a)));
  return int16_t(std::clamp(value, -32768.0f, 32767.0f));
}

}  // namespace

Outcome<std::vector<int16_t>> interpolate_evenly(const std::vector<int16_t>& stacked,
                                                 const std::vector<double>& distances,
                                                 std::size_t slice_voxels, std::size_t count,
                                                 uint64_t budget) {
  auto buffer = allocate_voxels(uint64_t(slice_voxels) * count,
                                uint64_t(stacked.size()) * sizeof(int16_t), budget);
  if (!buffer) return volume_too_large();
  buffer->resize(slice_voxels * count);
  auto plan = blends(distances, count);
  int16_t* out = buffer->data();
  parallel_for(count, 1, [&](std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k) {
      const int16_t* a = &stacked[plan[k].below * slice_voxels];
      const int16_t* b = a + slice_voxels;
      int16_t* target = out + k * slice_voxels;
      for (std::size_t i = 0; i < slice_voxels; ++i) target[i] = mix(a[i], b[i], plan[k].weight);
    }
  });
  return std::move(*buffer);
}

}  // namespace vt
