// From stored samples to calibrated voxels: the per-file pixel format, the sample
// conversion (mask, sign, rescale, luminance), and the frame store that bins each
// frame as it arrives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/error.h"

namespace vt {

enum class ColourKind { Grey, Rgb, YbrFull, YbrFull422 };

// How one stored sample becomes a value.
struct Px {
  bool integer_path = true;
  int32_t integer_intercept = 0;
  double slope = 1, intercept = 0;
  uint32_t mask = 0xFFFF, sign_bit = 0x8000;
  bool is_signed = false;
  bool inverted = false;  // MONOCHROME1: the stored range is turned upside down

  static Px make(double slope, double intercept, unsigned bits_stored, unsigned bits_allocated, bool is_signed,
                 bool inverted);

  // Mask, invert (MONOCHROME1), sign-extend, rescale and clamp to 16 bits.
  int16_t value(uint32_t stored) const;
  // The luminance of an RGB sample, each channel masked, then converted as above.
  int16_t luminance(uint32_t red, uint32_t green, uint32_t blue) const;
};

// Everything that decides how a file's pixels are laid out and converted.
struct PixelFormat {
  uint32_t rows = 0, columns = 0, frames = 1;
  unsigned bytes_per_sample = 2;
  unsigned samples_per_pixel = 1;
  ColourKind colour = ColourKind::Grey;
  bool planar = false;
  bool big_endian = false;
  bool swap_byte_pairs = false;  // 8-bit samples in a big-endian OW value
  std::vector<Px> px;            // one for all frames, or one per frame

  std::size_t pixels() const { return std::size_t(rows) * columns; }
  const Px& frame_px(uint32_t frame) const { return frame < px.size() ? px[frame] : px.front(); }
};

// Converts `count` pixels of one frame; sample(i, c) gives component c of pixel i.
template <class Sample>
void convert_pixels(const Px& px, ColourKind colour, std::size_t count, Sample&& sample, int16_t* out) {
  if (colour == ColourKind::Rgb) {
    for (std::size_t i = 0; i < count; ++i) out[i] = px.luminance(sample(i, 0), sample(i, 1), sample(i, 2));
  } else {
    for (std::size_t i = 0; i < count; ++i) out[i] = px.value(sample(i, 0));
  }
}

// The in-plane reduction of one file: factors along columns and rows.
struct Bin {
  uint32_t fx = 1, fy = 1;
  uint32_t rows = 0, columns = 0;  // after reduction

  Bin(uint32_t factor, uint32_t full_rows, uint32_t full_columns);
  bool reduces() const { return fx * fy > 1; }
};

// The voxel list of a file, filled frame by frame; each frame is binned on arrival.
class FrameStore {
 public:
  FrameStore(const PixelFormat& format, const Bin& bin) : format_(format), bin_(bin) {}

  // Reserves the voxels of all frames; Unsupported when memory does not allow it.
  std::optional<EngineError> allocate();
  // Where a decoder writes frame `index` at full size: straight into the voxels when
  // nothing is binned, otherwise a scratch frame that store() reduces.
  int16_t* frame(uint32_t index);
  // Finishes frame `index`: bins the scratch frame into it when binning.
  void store(uint32_t index);
  std::vector<int16_t> take() { return std::move(voxels_); }

 private:
  const PixelFormat& format_;
  Bin bin_;
  std::vector<int16_t> voxels_;
  std::vector<int16_t> scratch_;
};

}  // namespace vt
