// Line profiles: grey values at evenly spaced points of a segment.
#include <algorithm>

#include "resample/resample.h"
#include "resample/vec3_math.h"

namespace vt {

namespace {
constexpr int32_t kMaxLineSamples = 65536;
}

std::vector<float> sample_line(const Volume& volume, const Vec3& from, const Vec3& to,
                               int32_t samples) {
  // Requests of 0 or less give one sample, and more than 65536 are capped.
  const auto count = uint32_t(std::clamp(samples, 1, kMaxLineSamples));
  const auto frame = VoxelFrame::of(volume);
  const Vec3 along = vec3::sub(to, from);
  std::vector<float> values(count);
  for (uint32_t k = 0; k < count; ++k) {
    // Both ends are sampled. With 7 samples, k = 3 gives t = 0.5, the midpoint. A single sample
    // stays at t = 0, which avoids 0 / 0.
    const double t = count == 1 ? 0.0 : double(k) / (count - 1);
    values[k] = sample(volume, frame.index_of(vec3::add(from, vec3::scale(along, t))));
  }
  return values;
}

}  // namespace vt
