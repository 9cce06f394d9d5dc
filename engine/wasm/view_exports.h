// The volume view exports: oblique slices, the panoramic image and line profiles.
#pragma once

#include "wasm/export.h"

// An oblique slice as a grey image (width, height, then the bytes).
VT_EXPORT int32_t vt_slice(double centre_x, double centre_y, double centre_z, double u_x,
                           double u_y, double u_z, double v_x, double v_y, double v_z,
                           double width_mm, double height_mm, double pixel, double thickness,
                           int32_t mode, double window_centre, double window_width, double xray_a,
                           double xray_b);

// The panoramic image along a curve of `point_count` points (3 f64 each) as a grey
// image (width, height, curve length, then the bytes).
VT_EXPORT int32_t vt_panoramic(const double* points, uint32_t point_count, double up_x, double up_y,
                               double up_z, double start, double end, double top, double height_mm,
                               double pixel, double thickness, double offset, int32_t mode,
                               double window_centre, double window_width, double xray_a,
                               double xray_b);

// Grey values at evenly spaced points from `from` to `to`, one f32 per sample.
VT_EXPORT int32_t vt_sample_line(double from_x, double from_y, double from_z, double to_x,
                                 double to_y, double to_z, int32_t samples);
