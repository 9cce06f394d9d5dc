// The jaws traced in the CT: the bite plane from the mandible's dense-point arch, the chin,
// and the mandible and maxilla bands traced in a slice through their bone.
#include <algorithm>
#include <cmath>

#include "arch/jaw_cells.h"
#include "arch/tracing.h"
#include "resample/resample.h"
#include "resample/vec3_math.h"

namespace vt {

namespace {

using arch::GreyScale;

constexpr std::size_t kMinJawPoints = 1000;
constexpr double kBoneLevel = 300;
constexpr double kMaxillaImageLevel = 200;
constexpr double kMaxillaReach = 30;  // mm above the bite plane
constexpr double kSectionStep = 1;    // mm between the maxilla's sections tried
// The share of a maxilla trace's cross-sections that may run wider than the section's reach.
constexpr double kMaxWideShare = 0.25;

// Whether the bone below a curve point holds: fails on three consecutive dark samples.
bool bone_below(const Volume& volume, const Vec3& x, const Vec3& n, double level) {
  int dark = 0;
  for (int k = 1; k <= 16; ++k) {
    dark = sample_at(volume, vec3::sub(x, vec3::scale(n, 0.5 * k))) < level ? dark + 1 : 0;
    if (dark == 3) return false;
  }
  return true;
}

// The band of the jaw bone around a seed, traced in the slice through `centre`.
std::optional<arch::Band> band_at(const Volume& volume, const Vec3& centre, const Vec3& normal, const Vec3& seed,
                                  double image_level) {
  const arch::ImagePlane plane{centre, arch::InPlaneFrame::of(normal)};
  return arch::jaw_band(plane, [&](const Vec3& x) { return sample_at(volume, x) >= image_level; }, seed);
}

Arch traced(const arch::Band& band, const Vec3& centre, const Vec3& normal, double confidence) {
  Arch found;
  found.confidence = confidence;
  found.source = ArchSource::traced;
  found.plane_point = centre;
  found.plane_normal = normal;
  found.points = arch::nine_point_curve(band.path);
  return found;
}

}  // namespace

std::optional<Vec3> chin(std::span<const Vec3> points) {
  if (points.empty()) return std::nullopt;
  double zmin = points[0][2], zmax = points[0][2];
  for (const auto& p : points) zmin = std::min(zmin, p[2]), zmax = std::max(zmax, p[2]);
  const double below = zmin + 0.4 * (zmax - zmin);
  std::optional<Vec3> best;
  for (const auto& p : points)
    if (p[2] <= below && (!best || p[1] < (*best)[1])) best = p;
  return best;
}

std::optional<Vec3> pogonion(const Volume& volume) {
  if (volume.voxel_count() == 0) return std::nullopt;
  const int16_t level = GreyScale::of(volume).voxel_level(kBoneLevel);
  const Vec3 middle = arch::world_of(volume, (volume.dims[0] - 1) / 2.0, (volume.dims[1] - 1) / 2.0,
                                     (volume.dims[2] - 1) / 2.0);
  std::vector<Vec3> bone;
  for (uint32_t k = 0; k < volume.dims[2]; k += 2)
    for (uint32_t j = 0; j < volume.dims[1]; j += 2)
      for (uint32_t i = 0; i < volume.dims[0]; i += 2) {
        if (volume.voxels[volume.index(i, j, k)] < level) continue;
        const Vec3 x = arch::world_of(volume, i, j, k);
        if (std::fabs(x[0] - middle[0]) <= 10) bone.push_back(x);
      }
  return chin(bone);
}

std::optional<CtBite> bite(const Volume& volume) {
  auto lower = arch::dense_arch(volume, Jaw::mandible, 1500);
  if (!lower) return std::nullopt;
  Arch& mandible = lower->arch;
  const double bone = GreyScale::of(volume).level(kBoneLevel);
  const Vec3 n = mandible.plane_normal;
  std::size_t passing = 0;
  for (const auto& x : mandible.points) passing += bone_below(volume, x, n, bone) ? 1 : 0;
  if (!(2 * passing > mandible.points.size())) return std::nullopt;
  const auto maxilla = detect(volume, Jaw::maxilla, 1500);
  Plane plane{mandible.plane_point, n};
  // Both arches lie in their jaws' bands, as far below the teeth as above: their points' mean is
  // at the teeth. The mandible's alone lies as far below them as the bands are apart.
  const double teeth_height = maxilla ? 0 : lower->bite_height;
  if (maxilla) plane.point = vec3::scale(vec3::add(mandible.plane_point, maxilla->plane_point), 0.5);
  const Vec3 level_normal = vec3::normalised({0, n[1], n[2]});
  if (vec3::dot(level_normal, n) > std::cos(6 * M_PI / 180)) plane.normal = level_normal;
  return CtBite{plane, std::move(mandible), teeth_height};
}

std::optional<Arch> cpr_curve(const Volume& volume) {
  const GreyScale grey = GreyScale::of(volume);
  const auto found_bite = bite(volume);
  Vec3 seed, hint{0, 0, 1};
  double confidence = 0.5;
  std::function<bool(const Vec3&)> keep = [](const Vec3&) { return true; };
  if (found_bite) {
    const auto& curve = found_bite->mandible.points;
    if (curve.empty()) return std::nullopt;
    seed = curve[curve.size() / 2];
    hint = found_bite->plane.normal;
    confidence = found_bite->mandible.confidence;
    const Plane plane = found_bite->plane;
    keep = [plane](const Vec3& x) { return plane.height(x) <= 0; };
  } else {
    auto chin_point = pogonion(volume);
    if (!chin_point) return std::nullopt;
    seed = *chin_point;
  }
  const auto jaw = arch::cell_points(volume, seed, grey.voxel_level(kBoneLevel), keep);
  if (jaw.size() < kMinJawPoints) return std::nullopt;
  const Vec3 centre = arch::centroid(jaw), normal = plane_normal_of(jaw, hint);
  const auto band = band_at(volume, centre, normal, seed, grey.level(kBoneLevel));
  if (!band) return std::nullopt;
  return traced(*band, centre, normal, confidence);
}

std::optional<Arch> maxilla_curve(const Volume& volume) {
  const GreyScale grey = GreyScale::of(volume);
  const auto found_bite = bite(volume);
  if (!found_bite || found_bite->mandible.points.empty()) return std::nullopt;
  // The upper jaw is searched from the teeth up: a plane through the mandible's band would let the
  // seed search stop on the lower teeth and the flood run into them.
  Plane plane = found_bite->plane;
  plane.point = vec3::add(plane.point, vec3::scale(plane.normal, found_bite->teeth_height));
  const auto& curve = found_bite->mandible.points;
  const Vec3 m = curve[curve.size() / 2];
  const double bone = grey.level(kBoneLevel);
  std::optional<Vec3> seed;
  for (int k = 1; k <= 60 && !seed; ++k) {
    const Vec3 q = vec3::add(m, vec3::scale(plane.normal, 0.5 * k - plane.height(m)));
    if (sample_at(volume, q) >= bone) seed = q;
  }
  if (!seed) return std::nullopt;
  const auto jaw = arch::cell_points(volume, *seed, grey.voxel_level(kBoneLevel), [plane](const Vec3& x) {
    const double h = plane.height(x);
    return h >= 0 && h <= kMaxillaReach;
  });
  if (jaw.size() < kMinJawPoints) return std::nullopt;
  // The slice through the jaw's centroid may cut the palate, a plate the tracing cannot centre on
  // (most of its cross-sections run past their reach); then slices lower down, towards the teeth,
  // are tried a millimetre at a time, down to the seed's height.
  const Vec3 centroid = arch::centroid(jaw);
  const int lower_slices = std::max(0, int((plane.height(centroid) - plane.height(*seed)) / kSectionStep));
  for (int k = 0; k <= lower_slices; ++k) {
    const Vec3 centre = vec3::sub(centroid, vec3::scale(plane.normal, k * kSectionStep));
    const auto band = band_at(volume, centre, plane.normal, *seed, grey.level(kMaxillaImageLevel));
    if (band && band->wide_share <= kMaxWideShare)
      return traced(*band, centre, plane.normal, found_bite->mandible.confidence);
  }
  return std::nullopt;
}

}  // namespace vt
