// The sample conversion, in-plane binning and the frame store.
#include <algorithm>
#include <cmath>
#include <limits>

#include "dicom/memory.h"
#include "dicom/pixels.h"

namespace vt {

namespace {

int16_t clamp_to_i16(int64_t value) { return int16_t(std::clamp<int64_t>(value, -32768, 32767)); }

// floor(numerator / denominator) for a positive denominator.
int64_t floor_divide(int64_t numerator, int64_t denominator) {
  int64_t quotient = numerator / denominator;
  // Division truncates toward zero, so negative inexact quotients are stepped down. For -7 / 2,
  // the quotient -3 with remainder -1 becomes -4.
  return (numerator % denominator != 0 && numerator < 0) ? quotient - 1 : quotient;
}

}  // namespace

Px Px::make(double slope, double intercept, unsigned bits_stored, unsigned bits_allocated, bool is_signed,
            bool inverted) {
  unsigned bits = std::min(bits_stored, bits_allocated);
  // A zero bit count becomes 1, which keeps the shifts below from going negative.
  if (bits == 0) bits = 1;
  Px px;
  px.slope = slope;
  px.intercept = intercept;
  // 12 bits give mask 0xFFF and sign bit 0x800.
  px.mask = (uint32_t(1) << bits) - 1;
  px.sign_bit = uint32_t(1) << (bits - 1);
  px.is_signed = is_signed;
  px.inverted = inverted;
  // The integer path is taken only when the slope is exactly 1 and the intercept is a whole number
  // that fits in int32.
  px.integer_path = slope == 1.0 && intercept == std::floor(intercept) && std::fabs(intercept) <= 2147483647.0;
  px.integer_intercept = px.integer_path ? int32_t(intercept) : 0;
  return px;
}

int16_t Px::value(uint32_t stored) const {
  uint32_t s = stored & mask;
  // XOR with the mask turns the stored range over. With 12 bits, 0 becomes 4095.
  if (inverted) s ^= mask;
  // Adding ~mask sets every bit above the stored ones. With 12 bits, 0xFFF + 0xFFFFF000 =
  // 0xFFFFFFFF, which reads as -1.
  if (is_signed && (s & sign_bit)) s += ~mask;
  int64_t sample = int32_t(s);
  if (integer_path) return clamp_to_i16(sample + integer_intercept);
  double v = slope * double(sample) + intercept;
  // A NaN result becomes 0. Other results are clamped to the int16 range and then rounded.
  if (std::isnan(v)) return 0;
  return int16_t(std::round(std::clamp(v, -32768.0, 32767.0)));
}

int16_t Px::luminance(uint32_t red, uint32_t green, uint32_t blue) const {
  // The weights are in thousandths, and adding 500 rounds to the nearest value. White (255, 255,
  // 255) gives 255.
  uint32_t y = ((red & mask) * 299 + (green & mask) * 587 + (blue & mask) * 114 + 500) / 1000;
  return value(y & mask);
}

Bin::Bin(uint32_t factor, uint32_t full_rows, uint32_t full_columns) {
  uint32_t f = std::max<uint32_t>(factor, 1);
  // The factor is at least 1 and at most the image size. Rows and columns are floored, so with
  // factor 3 on 512 columns there are 170 output columns and the last 2 source columns are
  // dropped.
  fx = std::min(f, full_columns);
  fy = std::min(f, full_rows);
  fx = std::max<uint32_t>(fx, 1);
  fy = std::max<uint32_t>(fy, 1);
  rows = full_rows / fy;
  columns = full_columns / fx;
}

std::optional<EngineError> FrameStore::allocate() {
  const std::size_t largest = std::numeric_limits<std::size_t>::max() / 4;
  uint64_t voxels = uint64_t(bin_.rows) * bin_.columns * format_.frames;
  // The byte count includes one full-size frame on top of the voxels, and the probe in memory_for
  // tries that total.
  uint64_t bytes = (voxels + format_.pixels()) * sizeof(int16_t);
  if (bytes > largest || !memory_for(std::size_t(bytes)))
    return EngineError::unsupported("an image larger than the memory available");
  voxels_.resize(std::size_t(voxels));
  // The scratch frame exists only when binning. Without binning, frame() writes straight into the
  // voxels.
  if (bin_.reduces()) scratch_.resize(format_.pixels());
  return std::nullopt;
}

int16_t* FrameStore::frame(uint32_t index) {
  if (bin_.reduces()) return scratch_.data();
  return voxels_.data() + std::size_t(index) * format_.pixels();
}

void FrameStore::store(uint32_t index) {
  if (!bin_.reduces()) return;
  const std::size_t out_pixels = std::size_t(bin_.rows) * bin_.columns;
  int16_t* out = voxels_.data() + std::size_t(index) * out_pixels;
  const int64_t n = int64_t(bin_.fx) * bin_.fy;
  for (uint32_t y = 0; y < bin_.rows; ++y) {
    for (uint32_t x = 0; x < bin_.columns; ++x) {
      int64_t sum = 0;
      for (uint32_t dy = 0; dy < bin_.fy; ++dy) {
        const int16_t* row = scratch_.data() + std::size_t(y * bin_.fy + dy) * format_.columns + x * bin_.fx;
        for (uint32_t dx = 0; dx < bin_.fx; ++dx) sum += row[dx];
      }
      // floor((2 * sum + n) / (2n)) is the mean rounded half up. For sum -3 with n = 2, -1.5
      // becomes -1.
      out[std::size_t(y) * bin_.columns + x] = int16_t(floor_divide(2 * sum + n, 2 * n));
    }
  }
}

}  // namespace vt
