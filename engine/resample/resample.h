// Volume views: grey values sampled from the CT volume at any point, combined across
// a slab, and windowed into the 8-bit images of the oblique slice and panoramic views.
//
// Positions are patient millimetres unless a name says "index": a continuous voxel
// index (x, y, z) along the grid's columns, rows and slices.
//
// - `sample` / `sample_at`: the trilinear grey value, -1024 outside the volume.
// - `Slab`: how one pixel combines samples along a direction (average, maximum,
//   minimum or simulated X-ray) for a given thickness.
// - `Window`: grey value to byte by window centre and width.
// - `slice_image`, `panoramic_image`: whole views, rows computed on the pool; the
//   result never depends on the number of threads.
// - `sample_line`: grey values at evenly spaced points of a segment.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "volume/volume.h"

namespace vt {

// The grey value given to every position outside the volume.
constexpr float kOutsideGrey = -1024.0f;

// Maps patient positions and directions to voxel-index coordinates of one volume.
struct VoxelFrame {
  std::array<Vec3, 3> axes;
  Vec3 spacing, origin;

  static VoxelFrame of(const Volume& volume);
  Vec3 index_of(const Vec3& position) const;   // ((p - origin) . axes_a) / spacing_a
  Vec3 index_step(const Vec3& direction) const;  // the same without the origin
};

// The trilinear grey value at a continuous voxel index, in single precision:
// interpolated (along x, then y, then z) where all 8 neighbours exist, the voxel
// itself in the last column, row or slice, -1024 beyond the grid or for a negative
// or NaN coordinate.
inline float sample(const Volume& volume, float x, float y, float z) {
  if (!(x >= 0.0f && y >= 0.0f && z >= 0.0f)) return kOutsideGrey;
  const uint32_t nx = volume.dims[0], ny = volume.dims[1], nz = volume.dims[2];
  if (!(x < float(nx) && y < float(ny) && z < float(nz))) return kOutsideGrey;
  const uint32_t i = uint32_t(x), j = uint32_t(y), k = uint32_t(z);
  const int16_t* corner = volume.voxels.data() + volume.index(i, j, k);
  if (i + 1 >= nx || j + 1 >= ny || k + 1 >= nz) return float(*corner);
  const std::size_t row = nx, slice = std::size_t(nx) * ny;
  const float fx = x - float(i), fy = y - float(j), fz = z - float(k);
  auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
  auto along_x = [&](std::size_t offset) {
    return lerp(float(corner[offset]), float(corner[offset + 1]), fx);
  };
  const float near_slice = lerp(along_x(0), along_x(row), fy);
  const float far_slice = lerp(along_x(slice), along_x(slice + row), fy);
  return lerp(near_slice, far_slice, fz);
}

inline float sample(const Volume& volume, const Vec3& index) {
  return sample(volume, float(index[0]), float(index[1]), float(index[2]));
}

// The trilinear grey value at a patient position.
float sample_at(const Volume& volume, const Vec3& position);

// How one pixel combines samples along a direction.
struct Slab {
  enum class Mode { Average = 0, Maximum = 1, Minimum = 2, Xray = 3 };
  Mode mode = Mode::Average;
  float xray_low = 0, xray_high = 0;
  uint32_t count = 1;    // samples per pixel
  Vec3 step{0, 0, 0};    // voxel-index step between samples
  float step_mm = 0;

  // A slab of `thickness` mm along the unit `direction` for the view mode m: 1 or 2
  // maximum or minimum, 3 X-ray between grey levels low and high, anything else
  // average. A thickness that is not above 0 (or not finite) gives a thin view.
  static Slab make(const Volume& volume, double thickness, int32_t m, double low, double high,
                   const Vec3& direction);

  // The same slab along another unit direction.
  Slab along(const VoxelFrame& frame, const Vec3& direction) const;

  // The pixel value at a voxel index: one sample for a thin view, otherwise `count`
  // samples centred on it combined by the mode. `scratch` holds at least `count` floats.
  float value(const Volume& volume, const Vec3& index, std::span<float> scratch) const;

  // Combines one pixel's samples by the mode (a NaN sample never wins a maximum or
  // minimum and adds nothing to an X-ray).
  float combine(std::span<const float> samples) const;
};

// Grey value to byte: floor(255 / max(width, 1) * (v - (centre - width / 2))),
// 0 when that is not above 0 (or NaN), 255 from 255 up, in single precision.
class Window {
 public:
  Window(double centre, double width);
  uint8_t byte(float value) const {
    const float scaled = scale_ * (value - low_);
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= 255.0f) return 255;
    return uint8_t(scaled);
  }

 private:
  float low_, scale_;
};

// How samples become pixels in a view: slab thickness and mode, X-ray levels, window.
struct ViewStyle {
  double thickness = 0;
  int32_t mode = 0;
  double xray_low = 0, xray_high = 0;
  double window_centre = 0, window_width = 1;
};

// An 8-bit image, row by row.
struct GreyImage {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;
};

// The largest side of a view image in pixels.
constexpr uint32_t kMaxViewPixels = 4096;

// An oblique slice: `centre` of the plane, unit in-plane axes u (columns) and v (rows),
// size in mm and pixel size in mm (above 0). The image has round(size / pixel) pixels
// along each side (1 ... 4096); pixel (i, j) samples the plane's corner + pixel * (i u + j v);
// the slab runs along u x v.
struct SlicePlane {
  Vec3 centre, u, v;
  double width_mm = 0, height_mm = 0, pixel = 1;
};
GreyImage slice_image(const Volume& volume, const SlicePlane& plane, const ViewStyle& style);

// A curve through points, walked by arc length along its chords.
class Polyline {
 public:
  explicit Polyline(std::vector<Vec3> points);  // at least one point
  double length() const { return lengths_.back(); }
  // The first point for s <= 0, the last for s >= length, else on the chord holding s.
  Vec3 at(double s) const;

 private:
  std::vector<Vec3> points_;
  std::vector<double> lengths_;  // cumulative chord length at each point
};

// The panoramic view: columns follow the curve from arc length `start` (pixel by pixel
// up to `end`, at most 4096 columns), rows go down from `top` mm along `up`; the image
// surface is moved `offset` mm across the arch, and the slab runs across the arch.
// Columns beyond the curve's ends stay 0.
struct PanoramicSheet {
  Vec3 up;
  double start = 0, end = 0, top = 0, height_mm = 0, pixel = 1, offset = 0;
};
GreyImage panoramic_image(const Volume& volume, const Polyline& curve, const PanoramicSheet& sheet,
                          const ViewStyle& style);

// Grey values at `samples` evenly spaced points from `from` to `to` (1 ... 65536 samples;
// one sample is taken at `from`).
std::vector<float> sample_line(const Volume& volume, const Vec3& from, const Vec3& to,
                               int32_t samples);

}  // namespace vt
