// The CT's iso-surface for the 3D view (bone at the plan's level), answered as a mesh.
#pragma once

#include "wasm/export.h"

// Surface nets at `iso` (HU) on every stride-th voxel (strides below 1 count as 1). The mesh
// answer is not kept as an object. -1 with "Open a CBCT first." without a volume.
VT_EXPORT int32_t vt_isosurface(double iso, int32_t stride);
