// Segmentation: the jaws and the numbered teeth of the open scan as surfaces.
#pragma once

#include "wasm/export.h"

// The anatomy objects of the scan, from the AI label map when one is held and yields any, else
// from the grey values: a mesh-list answer (ids 1-4 for the jaw objects, FDI numbers for teeth;
// the meshes are not added to the object list) followed by a u32 AI flag. Fails with "Open a CBCT
// first." or "Couldn't separate the jaws on this CBCT.".
VT_EXPORT int32_t vt_segment();
