// Exports of the volume edits: trim, flip, quarter and free turns, sculpting with undo and
// redo. Each answering edit fails with "Open a CBCT first." without a volume; on success it
// answers the volume summary (22 f64: dims, spacing, origin, huMin, huMax, sculpt undo and
// redo counts, then the x, y and z axes) and drops everything tied to the voxel grid (arch
// cache, label painting, AI run and map, cloud buffer, jaw box), never the objects.
#pragma once

#include "wasm/export.h"

// Trims to the inclusive voxel box (indices read as unsigned, clamped to the volume; a min
// beyond its max gives one voxel there). Drops the sculpt history and the orientation base.
VT_EXPORT int32_t vt_crop(int32_t x0, int32_t y0, int32_t z0, int32_t x1, int32_t y1, int32_t z1);

// Mirrors the slices along the grid axis closest to patient z. Drops history and base.
VT_EXPORT int32_t vt_flip_z();

// Quarter turn about patient axis 0, 1 or 2 ("unknown axis" above), plus non-zero for the
// positive sense. Drops history and base.
VT_EXPORT int32_t vt_rotate90(int32_t axis, int32_t plus);

// Free turn by a 3 x 3 rotation (9 f64, row by row). Mode 0 turns the current volume and
// keeps no base; mode 2 starts a new base; mode 1 turns the base kept (the identity gives the
// base back without resampling). Drops the sculpt history.
VT_EXPORT int32_t vt_orient(const double* rotation, int32_t mode);

// Erases the voxels inside (or, inverted, outside) outlines drawn over the 3D view; the
// record is the view-projection matrix, view size, invert, outlines. keep non-zero keeps an
// undo step; keep 0 drops the history. Drops the orientation base.
VT_EXPORT int32_t vt_sculpt(const double* record, int32_t count, int32_t keep);

// Takes back (redo 0) or repeats (redo 1) the last sculpt.
VT_EXPORT int32_t vt_sculpt_undo(int32_t redo);

// Drops the sculpt history and the orientation base.
VT_EXPORT void vt_sculpt_forget();
