// Slabs: several samples along a direction combined into one pixel value.
#include <algorithm>
#include <cmath>

#include "resample/resample.h"
#include "resample/vec3_math.h"

namespace vt {

namespace {

// Averages take samples half the smallest spacing apart and are capped at 64; the other modes are
// capped at 4096.
constexpr double kMaxAverageSamples = 64;
constexpr double kMaxOtherSamples = 4096;
// A simulated X-ray adds this much per mm of fully attenuating tissue to the air level.
constexpr float kXrayPerMm = 200.0f;
constexpr float kXrayAir = -1000.0f;

// Any value other than 1, 2 or 3, such as 4 or -1, selects the average.
Slab::Mode mode_of(int32_t m) {
  switch (m) {
    case 1: return Slab::Mode::Maximum;
    case 2: return Slab::Mode::Minimum;
    case 3: return Slab::Mode::Xray;
    default: return Slab::Mode::Average;
  }
}

uint32_t sample_count(Slab::Mode mode, double thickness, double smallest_spacing) {
  const bool average = mode == Slab::Mode::Average;
  // Average: ceil(thickness / half the smallest spacing), so 1 mm at 0.25 mm gives 8. Other modes:
  // ceil(thickness / spacing) + 1, so 2 mm at 0.5 mm gives 5.
  const double wanted = average ? std::ceil(thickness / (smallest_spacing / 2))
                                : std::ceil(thickness / smallest_spacing) + 1;
  // Catches NaN and counts below 1, giving a single sample.
  if (!(wanted >= 1)) return 1;
  return uint32_t(std::min(wanted, average ? kMaxAverageSamples : kMaxOtherSamples));
}

float average(std::span<const float> samples) {
  float sum = 0;
  for (float v : samples) sum += v;
  return sum / float(samples.size());
}

float extreme(std::span<const float> samples, bool largest) {
  // Starting at an infinity means a NaN sample fails every comparison and never replaces best.
  float best = largest ? -INFINITY : INFINITY;
  for (float v : samples)
    if (largest ? v > best : v < best) best = v;
  return best;
}

float xray(std::span<const float> samples, float low, float high, float step_mm) {
  // A NaN range counts as 1, and so does any range below 1, including a negative one. The scale is
  // therefore never 0 or negative.
  float range = high - low;
  if (std::isnan(range)) range = 1;
  const float scale = std::max(range, 1.0f);
  float sum = 0;
  for (float v : samples) {
    // Each sample adds its fraction of the way up from low, clamped to 0 ... 1. With low 0 and
    // high 1000, a sample of 500 adds 0.5.
    const float attenuation = (v - low) / scale;
    sum += attenuation > 0 ? std::min(attenuation, 1.0f) : 0.0f;  // NaN adds nothing
  }
  // The summed fractions times the step length give mm of full attenuation. Fractions 0, 0.5 and 1
  // at 0.5 mm give 1.5 x 200 x 0.5 - 1000 = -850.
  return sum * kXrayPerMm * step_mm + kXrayAir;
}

}  // namespace

Slab Slab::make(const Volume& volume, double thickness, int32_t m, double low, double high,
                const Vec3& direction) {
  Slab slab;
  slab.mode = mode_of(m);
  slab.xray_low = float(low);
  slab.xray_high = float(high);
  // A thin slab keeps count 1 and a zero step, so value takes a single sample.
  if (!(thickness > 0) || !std::isfinite(thickness)) return slab;
  const double smallest_spacing = std::min({volume.spacing[0], volume.spacing[1], volume.spacing[2]});
  slab.count = sample_count(slab.mode, thickness, smallest_spacing);
  // The samples split the thickness evenly: 2 mm in 4 samples gives 0.5 mm.
  slab.step_mm = float(thickness / slab.count);
  return slab.along(VoxelFrame::of(volume), direction);
}

Slab Slab::along(const VoxelFrame& frame, const Vec3& direction) const {
  Slab turned = *this;
  // Converts the mm step along the unit direction into a voxel-index step, dividing by the spacing
  // of each axis.
  turned.step = vec3::scale(frame.index_step(direction), double(step_mm));
  return turned;
}

float Slab::value(const Volume& volume, const Vec3& index, std::span<float> scratch) const {
  if (count == 1) return sample(volume, index);
  // Samples are centred on the index. Four samples sit at t = -1.5, -0.5, 0.5 and 1.5 steps; three
  // sit at -1, 0 and 1.
  const double first = -(double(count) - 1) / 2;
  for (uint32_t k = 0; k < count; ++k) {
    const double t = first + k;
    scratch[k] = sample(volume, float(index[0] + t * step[0]), float(index[1] + t * step[1]),
                        float(index[2] + t * step[2]));
  }
  // Only the first count entries are combined, so a larger scratch is fine.
  return combine(scratch.first(count));
}

float Slab::combine(std::span<const float> samples) const {
  switch (mode) {
    case Mode::Maximum: return extreme(samples, true);
    case Mode::Minimum: return extreme(samples, false);
    case Mode::Xray: return xray(samples, xray_low, xray_high, step_mm);
    case Mode::Average: break;
  }
  return average(samples);
}

}  // namespace vt
