// Choosing the arch of a jaw from the sources in order, and the cached pair of CT arches.
#include "arch/arch.h"
#include "arch/classes.h"

namespace vt {

std::optional<Arch> find_arch(const Volume& volume, std::span<const uint8_t> labels, Jaw jaw, double threshold) {
  if (!labels.empty() && labels.size() == volume.voxel_count()) {
    auto from_labels = curves_from_labels(volume, labels);
    auto& curve = jaw == Jaw::maxilla ? from_labels.maxilla : from_labels.mandible;
    if (curve) return curve;
  }
  auto traced = jaw == Jaw::maxilla ? maxilla_curve(volume) : cpr_curve(volume);
  if (traced) return traced;
  return detect(volume, jaw, threshold);
}

std::array<std::optional<Arch>, 2> arches(const Volume& volume) {
  return {detect(volume, Jaw::mandible, 1500), detect(volume, Jaw::maxilla, 1500)};
}

}  // namespace vt
