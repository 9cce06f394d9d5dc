// Exports of the registration family: intra-oral scans placed in the CBCT and on each other.
// Every answer is a pose of 12 f64 (rotation row by row, then translation) taking the scan's
// own millimetres to the target frame, followed by delta and fitness where a fit measured it.
#pragma once

#include "wasm/export.h"

// Automatic placement of `count` scans (object ids) in the CBCT, each with its jaw code (1 upper,
// 2 lower, else both); the arch cache is filled when empty. Answers 14 f64 per scan, in order.
VT_EXPORT int32_t vt_register(const uint32_t* ids, const uint32_t* jaws, uint32_t count);

// Local improvement of one scan's placement in the CBCT from a start pose (record of 12).
VT_EXPORT int32_t vt_refine(int32_t id, const double* start);

// Placement from marker pairs: record of the start pose (12), n scan points, n CBCT points
// (3 each); `count` numbers in all. Answers the 12 numbers of the pose. Needs no volume.
VT_EXPORT int32_t vt_fit_points(const double* record, uint32_t count);

// Automatic placement of scan `from` on the placed scan `to`: record of 32 numbers, To's placement
// then From's start placement (4 x 4, column order). Answers 14 f64.
VT_EXPORT int32_t vt_match_meshes(int32_t from, int32_t to, const double* record);

// Scan onto scan from marks, painted regions or the whole surface: record of To's placement (16),
// From's start placement (16), mark radius, the two invert flags, pairs flag, the mark counts a
// and b, then a From marks (own frame) and b To marks (placed To frame), 3 numbers each.
VT_EXPORT int32_t vt_match_regions(int32_t from, int32_t to, const double* record, uint32_t count);
