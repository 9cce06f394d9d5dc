/*
 * Decodes one RLE Lossless frame. The header gives a segment count and offsets, which are checked
 * against the pixel format and the frame size. Each PackBits segment is then unpacked into a byte
 * plane and ORed into its component's samples at that byte's position. The decoded samples hold
 * one plane per component, one after another.
 */
#include "dicom/rle.h"

#include <algorithm>
#include <array>

#include "dicom/reader.h"

namespace vt {

namespace {

constexpr std::size_t kHeaderBytes = 64;
constexpr std::size_t kMaxSegments = 15;

// PackBits: fills `out` exactly; false when the segment gives fewer bytes.
bool unpack_segment(std::span<const uint8_t> segment, std::span<uint8_t> out) {
  std::size_t in = 0, written = 0;
  while (written < out.size() && in < segment.size()) {
    // A control n from 0 to 127 copies n + 1 literal bytes, and a control from -1 to -127 repeats
    // the next byte 1 - n times. A control of -128 does nothing.
    int8_t control = int8_t(segment[in++]);
    if (control >= 0) {
      std::size_t count = std::size_t(control) + 1;
      if (count > segment.size() - in) return false;
      // Output past the plane is clipped, while the input still advances by the full literal
      // count.
      count = std::min(count, out.size() - written);
      std::copy_n(segment.begin() + in, count, out.begin() + written);
      in += std::size_t(control) + 1;
      written += count;
    } else if (control != -128) {
      if (in >= segment.size()) return false;
      std::size_t count = std::min<std::size_t>(1 - control, out.size() - written);
      std::fill_n(out.begin() + written, count, segment[in++]);
      written += count;
    }
  }
  return written == out.size();
}

}  // namespace

std::optional<EngineError> decode_rle_frame(std::span<const uint8_t> frame, const PixelFormat& format,
                                            DecodedFrame& decoded) {
  const EngineError damaged = EngineError::malformed("an RLE frame is damaged");
  if (frame.size() < 4) return EngineError::truncated();
  if (frame.size() < kHeaderBytes) return damaged;
  const std::size_t segments = le32(frame.data());
  // Segment counts must match, for example 6 for 16-bit RGB. The header has room for at most 15
  // offsets after the 4-byte count.
  if (segments != std::size_t(format.samples_per_pixel) * format.bytes_per_sample || segments > kMaxSegments)
    return damaged;
  std::array<std::size_t, kMaxSegments + 1> bounds{};
  for (std::size_t k = 0; k < segments; ++k) bounds[k] = le32(frame.data() + 4 + 4 * k);
  // The last segment ends at the frame's end.
  bounds[segments] = frame.size();
  for (std::size_t k = 0; k < segments; ++k)
    if (bounds[k] < kHeaderBytes || bounds[k] > bounds[k + 1]) return damaged;

  const std::size_t pixels = format.pixels();
  std::vector<uint8_t> plane(pixels);
  decoded.components = format.samples_per_pixel;
  decoded.samples.assign(pixels * decoded.components, 0);
  for (std::size_t k = 0; k < segments; ++k) {
    if (!unpack_segment(frame.subspan(bounds[k], bounds[k + 1] - bounds[k]), plane)) return damaged;
    const std::size_t component = k / format.bytes_per_sample;
    // Within a component the first segment is the most significant byte. For 16-bit samples, k = 0
    // shifts by 8 and k = 1 by 0.
    const unsigned shift = 8 * (format.bytes_per_sample - 1 - k % format.bytes_per_sample);
    uint32_t* samples = decoded.samples.data() + component * pixels;
    for (std::size_t i = 0; i < pixels; ++i) samples[i] |= uint32_t(plane[i]) << shift;
  }
  return std::nullopt;
}

}  // namespace vt
