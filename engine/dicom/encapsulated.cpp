// Encapsulated pixel data: the fragments, which fragment starts each frame, and the
// decoding of each frame (RLE, deflated, or a compressed-frame decoder).
#include "dicom/encapsulated.h"

#include <algorithm>

#include "dicom/codecs.h"
#include "dicom/inflate.h"
#include "dicom/native.h"
#include "dicom/reader.h"
#include "dicom/rle.h"

namespace vt {

namespace {

// True only when `bytes` is at least as long as the prefix and matches it byte for byte, so a
// fragment shorter than the prefix never counts as a frame start.
bool starts_with(std::span<const uint8_t> bytes, std::initializer_list<uint8_t> prefix) {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// A fragment that begins a new frame when the offset table cannot say.
bool begins_frame(std::span<const uint8_t> fragment, PixelEncoding encoding) {
  // Every encoding other than JPEG 2000 is tested for the same two-byte marker; a JPEG 2000
  // fragment may open with either of the two signatures below.
  if (encoding != PixelEncoding::Jpeg2000) return starts_with(fragment, {0xFF, 0xD8});
  return starts_with(fragment, {0xFF, 0x4F, 0xFF, 0x51}) ||
         starts_with(fragment, {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20});
}

// Accepts the offset table only when it has exactly one 32-bit entry per frame, the first entry is
// 0, the entries rise strictly, and each lands exactly on some fragment's item offset. For
// example, entries 0 and 1008 with fragments at 0, 500 and 1008 give starts {0, 2}.
bool offsets_match_fragments(const Fragments& fragments, uint32_t frames, std::vector<std::size_t>& starts) {
  std::span<const uint8_t> table = fragments.offset_table;
  if (table.size() != 4 * std::size_t(frames)) return false;
  starts.clear();
  std::size_t fragment = 0;
  for (uint32_t frame = 0; frame < frames; ++frame) {
    uint32_t offset = le32(table.data() + 4 * frame);
    if (frame == 0 ? offset != 0 : offset <= fragments.offsets[starts.back()]) return false;
    while (fragment < fragments.parts.size() && fragments.offsets[fragment] < offset) ++fragment;
    if (fragment == fragments.parts.size() || fragments.offsets[fragment] != offset) return false;
    starts.push_back(fragment);
  }
  return true;
}

}  // namespace

// Reads items of an 8-byte header (tag, 32-bit length) followed by the value. The first item
// becomes the offset table and every later item becomes a part. The loop stops without error at
// tag 0xFFFEE0DD or when fewer than 8 bytes remain. Any other tag, or an undefined length, is
// malformed.
std::optional<EngineError> split_fragments(std::span<const uint8_t> value, Fragments& fragments) {
  const EngineError malformed = EngineError::malformed("the compressed pixel data is malformed");
  std::size_t at = 0;
  bool first = true;
  while (value.size() - at >= 8) {
    // The tag is read as two little-endian 16-bit halves, with the higher half first, so that it
    // can be compared with 32-bit constants.
    uint32_t item = uint32_t(le16(value.data() + at)) << 16 | le16(value.data() + at + 2);
    uint32_t length = le32(value.data() + at + 4);
    if (item == 0xFFFEE0DD) break;
    if (item != 0xFFFEE000 || length == 0xFFFFFFFF) return malformed;
    // The comparison subtracts from the bytes that remain instead of adding to `at`, so a length
    // near 2^32 cannot wrap the sum.
    if (length > value.size() - at - 8) return EngineError::truncated();
    auto bytes = value.subspan(at + 8, length);
    if (first) {
      fragments.offset_table = bytes;
      fragments.first_fragment = at + 8 + length;
    } else {
      fragments.parts.push_back(bytes);
      // The offset is measured from the item header, relative to the first byte after the table.
      // With an 8-byte table, first_fragment is 16. A first fragment of 1000 bytes sits at offset
      // 0, and the next item, at 1024, gets offset 1008.
      fragments.offsets.push_back(at - fragments.first_fragment);
    }
    first = false;
    at += 8 + std::size_t(length);
  }
  return std::nullopt;
}

std::optional<EngineError> frame_starts(const Fragments& fragments, uint32_t frames, PixelEncoding encoding,
                                        std::vector<std::size_t>& starts) {
  starts.clear();
  if (fragments.parts.empty()) return EngineError::malformed("no pixel data");
  // A single frame owns every fragment, so the offset table is not consulted.
  if (frames == 1) {
    starts.push_back(0);
    return std::nullopt;
  }
  if (offsets_match_fragments(fragments, frames, starts)) return std::nullopt;
  // A failed table match may have left some entries in `starts`.
  starts.clear();
  // When there are as many fragments as frames, each fragment is taken as one whole frame.
  if (fragments.parts.size() == frames) {
    for (std::size_t i = 0; i < frames; ++i) starts.push_back(i);
    return std::nullopt;
  }
  // Fragment 0 always opens frame 0. Later starts are found by their markers, and the count found
  // must equal `frames` exactly.
  starts.push_back(0);
  for (std::size_t i = 1; i < fragments.parts.size(); ++i)
    if (begins_frame(fragments.parts[i], encoding)) starts.push_back(i);
  if (starts.size() != frames) return EngineError::malformed("the compressed frames can't be told apart");
  return std::nullopt;
}

namespace {

// The bytes of frame k: its fragments joined (without a copy when there is one).
std::span<const uint8_t> frame_bytes(const Fragments& fragments, const std::vector<std::size_t>& starts, std::size_t k,
                                     std::vector<uint8_t>& joined) {
  std::size_t first = starts[k];
  // A frame runs from its start fragment up to the next frame's start, or up to the last fragment
  // for the final frame.
  std::size_t end = k + 1 < starts.size() ? starts[k + 1] : fragments.parts.size();
  if (end - first == 1) return fragments.parts[first];
  // Several fragments are joined into the caller's buffer. The next call clears that buffer, so
  // the returned span is only valid until then.
  joined.clear();
  for (std::size_t i = first; i < end; ++i) joined.insert(joined.end(), fragments.parts[i].begin(), fragments.parts[i].end());
  return joined;
}

std::optional<EngineError> convert_decoded(const DecodedFrame& decoded, ColourKind colour, const Px& px,
                                           const PixelFormat& format, int16_t* out) {
  const std::size_t pixels = format.pixels();
  // Decoded samples are planar: component c of pixel i sits at c * pixels + i. Extra trailing
  // samples are ignored.
  if (decoded.samples.size() < pixels * decoded.components)
    return EngineError::malformed("a compressed frame's size differs from the image's");
  const uint32_t* samples = decoded.samples.data();
  convert_pixels(px, colour, pixels, [&](std::size_t i, unsigned c) { return samples[c * pixels + i]; }, out);
  return std::nullopt;
}

std::optional<EngineError> decode_deflated_frame(std::span<const uint8_t> bytes, uint32_t frame,
                                                 const PixelFormat& format, FrameStore& store,
                                                 std::vector<uint8_t>& inflated) {
  // The inflate limit is exactly one frame's bytes. For example, 262144 samples at 2 bytes each
  // give 524288.
  const std::size_t needed = std::size_t(samples_per_frame(format)) * format.bytes_per_sample;
  switch (inflate_raw(bytes, inflated, needed)) {
    case InflateStatus::Damaged: return EngineError::malformed("the deflated data is damaged");
    case InflateStatus::NoMemory: return EngineError::unsupported("an image larger than the memory available");
    // LimitReached and InputEnded both fall through. Output beyond `needed` is already cut at the
    // limit, and a short stream is caught by the size check below.
    default: break;
  }
  if (inflated.size() < needed) return EngineError::truncated();
  convert_native_frame(inflated, 0, format.frame_px(frame), format, store.frame(frame));
  return std::nullopt;
}

std::optional<EngineError> decode_frame(std::span<const uint8_t> bytes, uint32_t frame, const EncapsulatedImage& image,
                                        FrameStore& store, std::vector<uint8_t>& work) {
  const PixelFormat& format = image.format;
  DecodedFrame decoded;
  switch (image.syntax.pixels) {
    case PixelEncoding::DeflatedFrames: return decode_deflated_frame(bytes, frame, format, store, work);
    case PixelEncoding::Rle:
      if (auto error = decode_rle_frame(bytes, format, decoded)) return error;
      return convert_decoded(decoded, format.colour, format.frame_px(frame), format, store.frame(frame));
    default: {
      CodedFrame coded{bytes, format.rows, format.columns, image.photometric, &image.syntax};
      if (auto error = decode_compressed_frame(coded, decoded)) return error;
      // The colour comes from the decoder's component count, not from format.colour.
      ColourKind colour = decoded.components == 3 ? ColourKind::Rgb : ColourKind::Grey;
      return convert_decoded(decoded, colour, format.frame_px(frame), format, store.frame(frame));
    }
  }
}

}  // namespace

std::optional<EngineError> decode_encapsulated(std::span<const uint8_t> value, const EncapsulatedImage& image,
                                               FrameStore& store) {
  Fragments fragments;
  // Fragments and frame starts are checked before the store allocates, so malformed input fails
  // without allocating.
  if (auto error = split_fragments(value, fragments)) return error;
  std::vector<std::size_t> starts;
  if (auto error = frame_starts(fragments, image.format.frames, image.syntax.pixels, starts)) return error;
  if (auto error = store.allocate()) return error;
  // Both buffers are reused across frames, so their capacity carries over.
  std::vector<uint8_t> joined, work;
  for (uint32_t frame = 0; frame < image.format.frames; ++frame) {
    auto bytes = frame_bytes(fragments, starts, frame, joined);
    if (auto error = decode_frame(bytes, frame, image, store, work)) return error;
    // Each frame is handed to the store right after it decodes. A failure returns early and leaves
    // the earlier frames stored.
    store.store(frame);
  }
  return std::nullopt;
}

}  // namespace vt
