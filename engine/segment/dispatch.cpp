// Which route segments the scan: the label map's when it gives any object, else the grey values'.
#include "segment/segment.h"

namespace vt {

std::optional<Segmentation> segment_anatomy(const Volume& volume, std::span<const uint8_t> labels, bool cloud) {
  if (!labels.empty() && labels.size() == volume.voxel_count()) {
    auto objects = cloud ? segment_from_service(volume, labels) : segment_from_labels(volume, labels);
    if (!objects.empty()) return Segmentation{std::move(objects), true};
  }
  auto objects = segment(volume);
  if (objects.empty()) return std::nullopt;
  return Segmentation{std::move(objects), false};
}

}  // namespace vt
