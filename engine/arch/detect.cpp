// The CT-only arch search: the occlusal plane of bright points, the bite plane of the
// brightest (enamel), and the arch through the band of bright points at the jaw's level.
#include <cmath>

#include "arch/geometry.h"
#include "resample/vec3_math.h"

namespace vt {

namespace {

using arch::GreyScale;

constexpr double kCrownOffset = 13;  // mm from the enamel's level to the jaw's band
constexpr double kBandHalf = 3;      // mm

// Starts level (normal +z) through the occlusal point and refits three times on the enamel within
// 6 mm of its fullest level. The occlusal plane is returned if any level search or fit fails.
Plane bite_plane(std::span<const Vec3> enamel, const Plane& occlusal) {
  Plane plane{occlusal.point, {0, 0, 1}};
  for (int round = 0; round < 3; ++round) {
    auto levels = arch::jaw_levels(enamel, plane);
    if (!levels) return occlusal;
    std::vector<Vec3> near;
    for (const auto& x : enamel)
      if (std::fabs(plane.height(x) - levels->mode) <= 6) near.push_back(x);
    auto fitted = arch::occlusal_plane(near);
    if (!fitted) return occlusal;
    plane = *fitted;
  }
  return plane;
}

}  // namespace

namespace arch {

std::optional<DenseArch> dense_arch(const Volume& volume, Jaw jaw, double threshold) {
  const GreyScale grey = GreyScale::of(volume);
  const auto dense = arch::dense_points(volume, grey.voxel_level(threshold));
  if (dense.size() < 50) return std::nullopt;
  // When no plane fits, a level plane through the centroid of the dense points is used.
  const Plane occlusal = arch::occlusal_plane(dense).value_or(Plane{arch::centroid(dense), {0, 0, 1}});
  const auto enamel = arch::dense_points(volume, grey.voxel_level(1800));
  const Plane bite = bite_plane(enamel, occlusal);

  const auto levels = arch::jaw_levels(dense, occlusal);
  if (!levels) return std::nullopt;
  const bool maxilla = jaw == Jaw::maxilla;
  Plane plane = occlusal;
  double lower = 0, upper = 0;  // the mandible's and the maxilla's band levels
  const double cosine = vec3::dot(occlusal.normal, bite.normal);
  // The occlusal plane's own band levels are kept if it lies within 10° of the bite plane and its
  // mode is not above its high level. Otherwise the bands sit 13 mm either side of the enamel mode
  // along the bite plane: mode 5 gives −8 and 18.
  if (cosine >= std::cos(10 * M_PI / 180) && levels->mode <= levels->high) {
    lower = levels->low, upper = levels->high;
  } else {
    const auto along_bite = arch::jaw_levels(dense, bite);
    if (!along_bite) return std::nullopt;
    plane = bite;
    lower = along_bite->mode - kCrownOffset, upper = along_bite->mode + kCrownOffset;
  }
  const double level = maxilla ? upper : lower;
  const auto frame = arch::InPlaneFrame::of(plane.normal);
  std::vector<std::array<double, 2>> band;
  for (const auto& x : dense) {
    // Points within 3 mm of the jaw's level are taken in frame coordinates from plane.point.
    // Shifting to origin moves only along the normal, so these coordinates stay valid there.
    if (std::fabs(plane.height(x) - level) > kBandHalf) continue;
    const Vec3 d = vec3::sub(x, plane.point);
    band.push_back({vec3::dot(frame.e1, d), vec3::dot(frame.e2, d)});
  }
  const Vec3 origin = vec3::add(plane.point, vec3::scale(plane.normal, level));
  auto found = arch_through(band, origin, frame.e1, frame.e2, plane.normal);
  if (!found) return std::nullopt;
  // The midpoint height is taken relative to the chosen level: bands at −8 and 18 with the
  // mandible's level −8 give 13.
  return DenseArch{std::move(*found), 0.5 * (lower + upper) - level};
}

}  // namespace arch

std::optional<Arch> detect(const Volume& volume, Jaw jaw, double threshold) {
  auto found = arch::dense_arch(volume, jaw, threshold);
  if (!found) return std::nullopt;
  // Only the arch is returned; the bite height is dropped.
  return std::move(found->arch);
}

}  // namespace vt
