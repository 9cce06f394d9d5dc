// The oblique slice: a plane of any orientation sampled pixel by pixel.
#include "resample/resample.h"
#include "resample/vec3_math.h"
#include "resample/view_rows.h"

namespace vt {

GreyImage slice_image(const Volume& volume, const SlicePlane& plane, const ViewStyle& style) {
  GreyImage image;
  // Each side is round(size / pixel) within 1 ... 4096, so 2 mm at 0.3 mm gives 7.
  image.width = side_pixels(plane.width_mm, plane.pixel);
  image.height = side_pixels(plane.height_mm, plane.pixel);
  image.pixels.assign(std::size_t(image.width) * image.height, 0);

  // Pixels sit on the plane's corner grid, without a half-pixel shift.
  const Vec3 corner = vec3::sub(
      vec3::sub(plane.centre, vec3::scale(plane.u, plane.pixel * image.width / 2)),
      vec3::scale(plane.v, plane.pixel * image.height / 2));
  const auto frame = VoxelFrame::of(volume);
  // From here on everything is in voxel-index space, so each pixel needs only the corner plus
  // scaled row and column steps.
  const Vec3 corner_index = frame.index_of(corner);
  const Vec3 column_step = vec3::scale(frame.index_step(plane.u), plane.pixel);
  const Vec3 row_step = vec3::scale(frame.index_step(plane.v), plane.pixel);

  const Slab slab = Slab::make(volume, style.thickness, style.mode, style.xray_low,
                               style.xray_high, vec3::normalised(vec3::cross(plane.u, plane.v)));
  const Window window(style.window_centre, style.window_width);
  fill_rows(image, slab.count, [&](std::size_t row, std::span<uint8_t> pixels, std::span<float> scratch) {
    // Pixel (column, row) samples corner + pixel (column u + row v). Rows are independent, so each
    // can be filled separately.
    const Vec3 row_start = vec3::add(corner_index, vec3::scale(row_step, double(row)));
    for (std::size_t column = 0; column < pixels.size(); ++column) {
      const Vec3 index = vec3::add(row_start, vec3::scale(column_step, double(column)));
      pixels[column] = window.byte(slab.value(volume, index, scratch));
    }
  });
  return image;
}

}  // namespace vt
