// Geometry helpers the volume edits share: the box centre and copies of a volume's frame.
#pragma once

#include "volume/volume.h"

namespace vt {

// Patient position of the centre of the volume's box of voxel centres.
Vec3 box_centre(const Volume& volume);

// The origin that puts the centre of the volume's box (its dims, spacing and axes) at `centre`.
Vec3 origin_around(const Volume& volume, const Vec3& centre);

// A copy of the volume without its voxels: geometry, texts and warnings.
Volume same_frame(const Volume& volume);

}  // namespace vt
