// The middle of a jaw's bone along its arch, from the jaw's own cross-section model, at the
// height of the jaw's centroid as the scan holds it.
#include <algorithm>
#include <array>
#include <cmath>

#include "base/pool.h"
#include "phantom/phantom.h"
#include "phantom/tissue.h"

namespace vt::phantom {

namespace {

constexpr double kSampleStep = 1.0;   // mm between the centroid's samples, about
constexpr double kMaxillaReach = 30;  // mm above the bite plane
constexpr int kPoints = 41;

// The tissues a CT shows above the bone level: bone, dentine, enamel and metal.
bool bright(Material m) { return m != Material::Air && m != Material::Soft && m != Material::Pulp; }

// Which jaw's centroid tissue at an anatomical point counts towards: 0 the mandible, 1 the
// upper jaw, -1 neither.
int jaw_of(const Tissue& t, const Vec3& p) {
  if (!bright(t.material)) return -1;
  if ((t.label == 2 || t.label == 4) && p[2] <= 0) return 0;
  if ((t.label == 1 || t.label == 3) && p[2] >= 0 && p[2] <= kMaxillaReach) return 1;
  return -1;
}

// Anatomical heights of the centroids of the mandible's and the upper jaw's bone and teeth
// inside the scanned cylinder, sampled on the CT grid about every millimetre.
std::array<double, 2> centroid_heights(const TissueModel& model, const Anatomy& a, const Volume& ct) {
  const uint32_t stride = uint32_t(std::max(1L, std::lround(kSampleStep / ct.spacing[0])));
  const uint32_t columns = (ct.dims[0] + stride - 1) / stride, rows = (ct.dims[1] + stride - 1) / stride;
  const uint32_t slices = (ct.dims[2] + stride - 1) / stride;
  const double radius = 0.5 * a.options.fov_diameter;
  struct Sums {
    std::array<double, 2> height{0, 0}, count{0, 0};
  };
  const auto per_slice = parallel_map<Sums>(slices, [&](std::size_t slice) {
    Sums sums;
    for (uint32_t row = 0; row < rows; ++row)
      for (uint32_t column = 0; column < columns; ++column) {
        const Vec3 grid{ct.origin[0] + ct.spacing[0] * double(column * stride),
                        ct.origin[1] + ct.spacing[1] * double(row * stride),
                        ct.origin[2] + ct.spacing[2] * double(slice * stride)};
        if (std::hypot(grid[0], grid[1]) > radius) continue;
        const Vec3 p = a.to_patient.unapply(grid);
        const int jaw = jaw_of(model.at(p), p);
        if (jaw >= 0) sums.height[jaw] += p[2], sums.count[jaw] += 1;
      }
    return sums;
  });
  Sums total;
  for (const Sums& s : per_slice)
    for (int jaw = 0; jaw < 2; ++jaw) total.height[jaw] += s.height[jaw], total.count[jaw] += s.count[jaw];
  std::array<double, 2> heights{0, 0};
  for (int jaw = 0; jaw < 2; ++jaw)
    if (total.count[jaw] > 0) heights[jaw] = total.height[jaw] / total.count[jaw];
  return heights;
}

// The middle of one jaw's body or ridge at a height, along its curve over the dentition.
std::vector<Vec3> middle_line(const TissueModel& model, const Anatomy& a, bool upper_jaw, double height) {
  const ArchCurve& curve = upper_jaw ? a.upper : a.lower;
  const double reach = a.dentition_reach(upper_jaw);
  std::vector<Vec3> line;
  for (int i = 0; i < kPoints; ++i) {
    const double s = -reach + 2 * reach * i / (kPoints - 1);
    const auto section = upper_jaw ? model.ridge_section(s, height) : model.mandible_section(s, height);
    const Vec3 middle = curve.at(s) + curve.outward(s) * section.middle + Vec3{0, 0, height};
    line.push_back(a.to_patient.apply(middle));
  }
  return line;
}

}  // namespace

std::array<std::vector<Vec3>, 2> bone_arches(const Anatomy& a, const Volume& ct) {
  const TissueModel model(a);
  const auto heights = centroid_heights(model, a, ct);
  return {middle_line(model, a, false, heights[0]), middle_line(model, a, true, heights[1])};
}

}  // namespace vt::phantom
