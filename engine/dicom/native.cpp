/*
 * Turns uncompressed Pixel Data into 16-bit voxels one frame at a time. decode_native checks that
 * the value holds every frame, has the FrameStore allocate, and then, for each frame, converts
 * into the buffer the store hands out and calls store() so binning can happen.
 * convert_native_frame chooses how pixel i and component c map to a stored sample index for the
 * layout (grey, YBR 4:2:2, planar or interleaved). SampleSource reads that sample in the file's
 * byte order.
 */
#include "dicom/native.h"

#include "dicom/grey16.h"

namespace vt {

namespace {

// Reads stored sample `index` (counted from the start of the value).
struct SampleSource {
  const uint8_t* bytes;
  std::size_t size;
  unsigned bytes_per_sample;
  bool big_endian, swap_byte_pairs;

  uint32_t operator()(std::size_t index) const {
    if (bytes_per_sample == 2) {
      const uint8_t* at = bytes + 2 * index;
      return big_endian ? uint32_t(at[0]) << 8 | at[1] : uint32_t(at[1]) << 8 | at[0];
    }
    // For 8-bit samples in a byte-swapped OW value, sample i sits at byte i^1. For example, sample
    // 0 is read from byte 1 and sample 3 from byte 2. With an odd-length value, the last swapped
    // index falls past the end and reads as 0.
    if (!swap_byte_pairs) return bytes[index];
    std::size_t swapped = index ^ 1;
    return swapped < size ? bytes[swapped] : 0;
  }
};

}  // namespace

uint64_t samples_per_frame(const PixelFormat& format) {
  uint64_t pixels = format.pixels();
  switch (format.colour) {
    case ColourKind::Grey: return pixels;
    case ColourKind::Rgb:
    case ColourKind::YbrFull: return 3 * pixels;
    // Each pixel pair is stored as Y0 Y1 Cb Cr, and an odd pixel count rounds up: 5 pixels take 4
    // * 3 = 12 samples.
    case ColourKind::YbrFull422: return 4 * ((pixels + 1) / 2);
  }
  return pixels;
}

void convert_native_frame(std::span<const uint8_t> value, uint32_t frame, const Px& px, const PixelFormat& format,
                          int16_t* out) {
  const SampleSource read{value.data(), value.size(), format.bytes_per_sample, format.big_endian,
                          format.swap_byte_pairs};
  const std::size_t first = std::size_t(frame) * samples_per_frame(format);
  const std::size_t pixels = format.pixels();
  // The little-endian 16-bit grey case first tries convert_grey16_le and falls back to the general
  // path when that returns false.
  if (format.colour == ColourKind::Grey && format.bytes_per_sample == 2 && !format.big_endian &&
      convert_grey16_le(px, value.data() + 2 * first, pixels, out))
    return;
  if (format.colour == ColourKind::Grey) {
    convert_pixels(px, format.colour, pixels, [&](std::size_t i, unsigned) { return read(first + i); }, out);
  } else if (format.colour == ColourKind::YbrFull422) {
    // Only the Y of each pair is read. For pixel 5 that is first + 4 * 2 + 1 = first + 9.
    convert_pixels(px, format.colour, pixels, [&](std::size_t i, unsigned) { return read(first + 4 * (i / 2) + i % 2); },
                   out);
  } else if (format.planar) {
    convert_pixels(px, format.colour, pixels, [&](std::size_t i, unsigned c) { return read(first + i + c * pixels); },
                   out);
  } else {
    convert_pixels(px, format.colour, pixels, [&](std::size_t i, unsigned c) { return read(first + 3 * i + c); }, out);
  }
}

std::optional<EngineError> decode_native(std::span<const uint8_t> value, const PixelFormat& format, FrameStore& store) {
  // The needed size is counted in bytes across all frames and checked before allocate(), so a
  // short value fails without reserving voxels.
  uint64_t needed = samples_per_frame(format) * format.frames * format.bytes_per_sample;
  if (needed > value.size()) return EngineError::truncated();
  if (auto error = store.allocate()) return error;
  for (uint32_t frame = 0; frame < format.frames; ++frame) {
    convert_native_frame(value, frame, format.frame_px(frame), format, store.frame(frame));
    store.store(frame);
  }
  return std::nullopt;
}

}  // namespace vt
