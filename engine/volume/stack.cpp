// Stacking the sorted slices into one voxel buffer within the memory budget.
#include <algorithm>
#include <cstring>

#include "dicom/memory.h"
#include "volume/slices.h"

namespace vt {

EngineError volume_too_large() {
  return EngineError::unsupported("a volume larger than the memory available");
}

bool can_allocate(uint64_t bytes) { return bytes <= SIZE_MAX && memory_for(std::size_t(bytes)); }

std::optional<std::vector<int16_t>> allocate_voxels(uint64_t count, uint64_t held_bytes,
                                                    uint64_t budget) {
  if (count > budget / sizeof(int16_t)) return std::nullopt;
  uint64_t bytes = count * sizeof(int16_t);
  if (bytes > budget - std::min(budget, held_bytes) || !can_allocate(bytes)) return std::nullopt;
  std::vector<int16_t> room;
  room.reserve(std::size_t(count));
  return room;
}

namespace {

// One multi-frame image: its frames reordered in place (frame order[k] goes to place k).
std::vector<int16_t> permute_frames(DicomImage& image, const std::vector<SliceRecord>& sorted) {
  std::vector<int16_t> voxels = std::move(image.voxels);
  std::size_t frame_voxels = std::size_t(image.rows) * image.columns;
  std::vector<uint32_t> source(sorted.size());
  for (std::size_t k = 0; k < sorted.size(); ++k) source[k] = sorted[k].frame;
  std::vector<int16_t> held(frame_voxels);
  std::vector<bool> placed(sorted.size(), false);
  for (std::size_t start = 0; start < sorted.size(); ++start) {
    if (placed[start] || source[start] == start) continue;
    // Follow the cycle: place k takes frame source[k].
    std::memcpy(held.data(), &voxels[start * frame_voxels], frame_voxels * sizeof(int16_t));
    std::size_t place = start;
    while (source[place] != start) {
      std::memcpy(&voxels[place * frame_voxels], &voxels[source[place] * frame_voxels],
                  frame_voxels * sizeof(int16_t));
      placed[place] = true;
      place = source[place];
    }
    std::memcpy(&voxels[place * frame_voxels], held.data(), frame_voxels * sizeof(int16_t));
    placed[place] = true;
  }
  return voxels;
}

}  // namespace

Outcome<std::vector<int16_t>> stack(std::vector<DicomImage>& images,
                                    const std::vector<SliceRecord>& sorted, uint64_t budget) {
  if (images.size() == 1) return permute_frames(images[0], sorted);
  std::size_t slice_voxels = std::size_t(images[0].rows) * images[0].columns;
  auto buffer = allocate_voxels(uint64_t(slice_voxels) * sorted.size(), 0, budget);
  if (!buffer) return volume_too_large();
  for (const SliceRecord& record : sorted) {
    // Each image here holds a single frame.
    // Plain pointers let the insertion copy the slice as one block.
    auto& pixels = images[record.image].voxels;
    buffer->insert(buffer->end(), pixels.data(), pixels.data() + slice_voxels);
    pixels = {};
  }
  return std::move(*buffer);
}

}  // namespace vt
