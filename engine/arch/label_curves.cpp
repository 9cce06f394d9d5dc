// The mandible and maxilla arches traced in the AI label map.
#include <cmath>

#include "arch/classes.h"
#include "arch/tracing.h"
#include "resample/vec3_math.h"

namespace vt {

namespace {

// Fewest points a jaw must keep after the bite-plane cut before a curve is traced from it.
constexpr std::size_t kMinJawPoints = 1000;
constexpr double kMaxillaReach = 30;  // mm above the bite plane

// Traces the band in the plane through centre with the given normal and turns its path into the
// nine-point curve. A band that cannot be traced gives no arch; a traced one always has confidence
// 1.
std::optional<Arch> traced(const Vec3& centre, const Vec3& normal, const Vec3& seed,
                           const std::function<bool(const Vec3&)>& is_set) {
  const auto band = arch::jaw_band({centre, arch::InPlaneFrame::of(normal)}, is_set, seed);
  if (!band) return std::nullopt;
  Arch found;
  found.confidence = 1.0;
  found.ai = true;
  found.source = ArchSource::labels;
  found.plane_point = centre;
  found.plane_normal = normal;
  found.points = arch::nine_point_curve(band->path);
  return found;
}

// Keeps the mandible points at or below the bite plane, or all of them when there is no plane. The
// trace seeds at the chin and needs both that and 1000 kept points.
std::optional<Arch> mandible_curve(const Classes& classes, const std::optional<Plane>& bite, const Volume& volume,
                                   std::span<const uint8_t> labels) {
  std::vector<Vec3> jaw;
  for (const auto& p : classes.mandible)
    if (!bite || bite->height(p) <= 0) jaw.push_back(p);
  if (jaw.size() < kMinJawPoints) return std::nullopt;
  const auto seed = classes.chin();
  if (!seed) return std::nullopt;
  // The plane normal is fitted to the kept points and oriented toward +z; label class 2 marks the
  // band.
  return traced(arch::centroid(jaw), plane_normal_of(jaw, {0, 0, 1}), *seed,
                [&](const Vec3& x) { return label_class_at(volume, labels, x) == 2; });
}

std::optional<Arch> upper_curve(const Classes& classes, const Plane& bite, const Volume& volume,
                                std::span<const uint8_t> labels) {
  // Only upper-bone points from 0 to 30 mm above the bite plane are kept, which is the same slab
  // that bounds the band below.
  std::vector<Vec3> jaw;
  for (const auto& p : classes.upper_bone) {
    const double h = bite.height(p);
    if (h >= 0 && h <= kMaxillaReach) jaw.push_back(p);
  }
  if (jaw.size() < kMinJawPoints) return std::nullopt;
  const double mean_x = arch::centroid(jaw)[0];
  std::optional<Vec3> seed;
  for (const auto& p : jaw)
    if (std::fabs(p[0] - mean_x) <= 10 && (!seed || p[1] < (*seed)[1])) seed = p;
  // The band is the class-1 labels inside the same slab, traced in the bite plane's own
  // orientation.
  return traced(arch::centroid(jaw), bite.normal, *seed, [&](const Vec3& x) {
    const double h = bite.height(x);
    return h >= 0 && h <= kMaxillaReach && label_class_at(volume, labels, x) == 1;
  });
}

}  // namespace

// The maxilla needs a bite plane, but the mandible is traced with or without one. Either result
// stays empty when its trace fails.
JawArches curves_of(const Classes& classes, const Volume& volume, std::span<const uint8_t> labels) {
  const auto bite = classes.bite();
  JawArches arches;
  arches.mandible = mandible_curve(classes, bite, volume, labels);
  if (bite) arches.maxilla = upper_curve(classes, *bite, volume, labels);
  return arches;
}

JawArches curves_from_labels(const Volume& volume, std::span<const uint8_t> labels) {
  return curves_of(Classes::of(volume, labels), volume, labels);
}

}  // namespace vt
