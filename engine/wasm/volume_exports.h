// Exports of the volume family: building the CT volume from the DICOM files handed in,
// and the volume's byte form and histogram.
#pragma once

#include "wasm/export.h"

// Decodes what is still pending, assembles all decoded images into the volume, reduces it
// by the bin factor and answers its JSON description. On failure the previous volume stays;
// the decoded images are used up either way.
VT_EXPORT int32_t vt_build_volume();

// 3 u32 dimensions then one byte per kept voxel, grey values low…high mapped onto 0…255,
// every stride-th voxel block averaged (stride below 1 counts as 1).
VT_EXPORT int32_t vt_volume_u8(double low, double high, int32_t stride);

// 64 u32 voxel counts over -1024…3071 HU.
VT_EXPORT int32_t vt_histogram();
