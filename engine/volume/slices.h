// Working data of volume assembly: one record per frame of every kept image, and the
// steps that turn images into records and records into a voxel stack.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "dicom/dicom.h"
#include "volume/volume.h"

namespace vt {

struct SliceRecord {
  std::optional<Vec3> position;
  std::optional<std::array<double, 6>> orientation;  // row direction, then column direction
  std::array<double, 2> pixel_spacing{0, 0};         // row spacing, column spacing
  uint32_t image = 0, frame = 0;                     // where its voxels are
  double distance = 0;                               // along the slice normal, once known
};

// Normalised row and column directions and their normal.
struct Directions {
  Vec3 row, column, normal;
};

// The directions of an orientation, or nothing when a direction has no length or the
// two are (nearly) parallel, which would give no normal.
std::optional<Directions> directions_of(const std::array<double, 6>& orientation);

// The message for an orientation directions_of refuses.
EngineError degenerate_orientation();

// Keeps the largest series (by frame count; the first decoded on ties) and says how many
// others were left out, as a warning, when there were any.
std::vector<DicomImage> choose_series(std::vector<DicomImage> images,
                                      std::vector<std::string>& warnings);

// One record per frame of every image, in image order then frame order, with the in-plane
// reduction's shift and spacing applied.
Outcome<std::vector<SliceRecord>> slice_records(const std::vector<DicomImage>& images);

// Whether engine memory can give a block of `bytes` now (tried and given back), so that a
// refusal is an answer rather than a failed allocation inside a vector.
bool can_allocate(uint64_t bytes);

// An empty voxel buffer with room for `count` voxels, or nothing when it would pass the budget (after the
// bytes already held) or memory cannot be had.
std::optional<std::vector<int16_t>> allocate_voxels(uint64_t count, uint64_t held_bytes,
                                                    uint64_t budget);

// The message for a voxel buffer allocate_voxels refuses.
EngineError volume_too_large();

// Puts the records' voxels one after another in the records' (sorted) order, releasing
// each image's pixels once copied; a single multi-frame image is reordered in place.
Outcome<std::vector<int16_t>> stack(std::vector<DicomImage>& images,
                                    const std::vector<SliceRecord>& sorted, uint64_t budget);

// Resamples stacked slices at positions `distances` (ascending, at least two) to `count`
// evenly spaced slices from the first to the last position.
Outcome<std::vector<int16_t>> interpolate_evenly(const std::vector<int16_t>& stacked,
                                                 const std::vector<double>& distances,
                                                 std::size_t slice_voxels, std::size_t count,
                                                 uint64_t budget);

}  // namespace vt
