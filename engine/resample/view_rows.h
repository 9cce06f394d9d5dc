// What the slice and panoramic views share: image sides in pixels and rows filled on the pool.
#pragma once

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "base/pool.h"
#include "resample/resample.h"

namespace vt {

// round(mm / pixel), halves away from zero, limited to 1 ... 4096 (NaN gives 1).
inline uint32_t side_pixels(double mm, double pixel) {
  const double count = std::round(mm / pixel);
  if (!(count >= 1)) return 1;
  return uint32_t(std::min(count, double(kMaxViewPixels)));
}

// Fills every row of `image` on the pool: fill_row(row, pixels of that row, scratch),
// where scratch holds `slab_samples` floats for the slab of one pixel.
template <class FillRow>
void fill_rows(GreyImage& image, uint32_t slab_samples, const FillRow& fill_row) {
  constexpr std::size_t kRowsPerTask = 4;
  parallel_for(image.height, kRowsPerTask, [&](std::size_t begin, std::size_t end) {
    std::vector<float> scratch(slab_samples);
    for (std::size_t row = begin; row < end; ++row) {
      std::span<uint8_t> pixels(image.pixels.data() + row * image.width, image.width);
      fill_row(row, pixels, std::span<float>(scratch));
    }
  });
}

}  // namespace vt
