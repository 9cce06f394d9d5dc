// Building the CT volume from decoded DICOM images: series choice, slice geometry checks,
// ordering along the slice normal, evening out of uneven series, stacking, and the
// reduction of the slice count by the bin factor.
//
//   Outcome<Volume> v = from_images(std::move(images));   // fails with the clinician's message
//   bin_slices(*v, factor);                                // the third axis of the bin factor
//
// Failures are EngineError messages ("Not supported yet: a volume larger than the memory
// available." and the others listed with each check in assemble.cpp).
#pragma once

#include <cstdint>
#include <vector>

#include "base/error.h"
#include "dicom/dicom.h"
#include "volume/volume.h"

namespace vt {

// Bytes the voxel buffers made while assembling may take at once: the 32-bit engine
// memory cannot hold more.
inline constexpr uint64_t kAssemblyMemoryBudget = uint64_t(1) << 32;

// Assembles the images (consumed) into one volume. `memory_budget` bounds the voxel
// buffers the assembly allocates (stacking, and interpolating an uneven series while
// the stacked slices are still held); an allocation over it, or one that fails, is
// refused with "a volume larger than the memory available".
Outcome<Volume> from_images(std::vector<DicomImage> images,
                            uint64_t memory_budget = kAssemblyMemoryBudget);

// Averages groups of `factor` slices in place (0 and 1: nothing); trailing slices that do
// not fill a group are dropped. Spacing, origin and grey range follow.
void bin_slices(Volume& volume, uint32_t factor);

// Smallest and largest voxel value (32767 and -32768 when there are none).
void update_grey_range(Volume& volume);

}  // namespace vt
