// Calibration of nominal CT levels to a scan's grey scale through its tissue peak and contrast.
#include <cmath>

#include "arch/geometry.h"

namespace vt::arch {

GreyScale GreyScale::of(const Levels& levels) {
  const float p = float(levels.peak), c = float(levels.contrast), t = float(levels.top);
  const float s = c / 1450.0f;
  const float r = (t - p) / (s * 1960.0f);
  GreyScale scale;
  scale.calibrated = p >= -300.0f && p <= 400.0f && s >= 0.5f && s <= 2.0f && t - (c + p) > 100.0f &&
                     r >= 0.7f && r <= 1.4f;
  if (scale.calibrated) {
    scale.peak = p;
    scale.scale = s;
  }
  return scale;
}

GreyScale GreyScale::of(const Volume& volume) { return of(levels(volume)); }

double GreyScale::level(double nominal) const {
  if (!calibrated) return nominal;
  return double(peak) + (nominal - 40.0) * double(scale);
}

int16_t GreyScale::voxel_level(double nominal) const {
  double rounded = std::round(level(nominal));  // std::round: halves away from zero
  if (!(rounded > -32768.0)) return -32768;
  if (rounded > 32767.0) return 32767;
  return int16_t(rounded);
}

}  // namespace vt::arch
