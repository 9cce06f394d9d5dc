// Tracing a jaw's band in a 360 x 360 image of 0.5 mm pixels on a plane, and the
// nine-point curve laid along the traced path.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "arch/geometry.h"

namespace vt::arch {

inline constexpr int kImageSide = 360;
inline constexpr double kPixel = 0.5;  // mm

// The image plane: pixel (i, j) is the world point centre + (0.5 i - 90) e1 + (0.5 j - 90) e2.
struct ImagePlane {
  Vec3 centre;
  InPlaneFrame frame;
  Vec3 world(double i, double j) const;
};

// A traced band: its middle line, and the share of the cross-sections along it whose set pixels
// ran on past the section's reach (15 mm each side of its centre) on a side, where the set region
// is a plate rather than a band (such as a palate cut by the image) and the middle is not the
// band's.
struct Band {
  std::vector<Vec3> path;  // world mm, from the patient's right end to the left end, smoothed
  double wide_share = 0;
};

// The band of set pixels connected to the pixel nearest `seed`; none when its path is shorter
// than 15 points or when its ends do not lie at least 15 mm to the right and to the left of the
// seed.
std::optional<Band> jaw_band(const ImagePlane& plane, const std::function<bool(const Vec3&)>& is_set, const Vec3& seed);

// Nine points along a path: both ends, the path at sixths of its length, and each end
// extended by 1/18 of the length along the path's direction there.
std::vector<Vec3> nine_point_curve(std::span<const Vec3> path);

}  // namespace vt::arch
