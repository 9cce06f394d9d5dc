// NIfTI-1 label volumes: one byte per voxel on the CT grid, with the grid's placement written as
// both the qform (rotation as a quaternion) and the sform (affine), in the format's RAS frame,
// so other viewers show the labels in place over the CT.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "volume/volume.h"

namespace vt::tool {

// A single-file NIfTI-1 image (".nii"): the 348-byte header, 4 bytes of no extension, then the
// voxels x fastest. `grid` gives dims, spacing, origin and axes (patient LPS mm).
std::vector<uint8_t> nifti_labels(const Volume& grid, std::span<const uint8_t> labels);

}  // namespace vt::tool
