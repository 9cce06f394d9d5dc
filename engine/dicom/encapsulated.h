// Encapsulated pixel data: a Basic Offset Table item, then fragments holding the
// compressed frames.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "dicom/pixels.h"
#include "dicom/syntax.h"

namespace vt {

struct Fragments {
  std::span<const uint8_t> offset_table;          // the Basic Offset Table's bytes
  std::vector<std::span<const uint8_t>> parts;    // the fragments' bytes
  std::vector<std::size_t> offsets;               // each fragment's item, from the first byte after the table
  std::size_t first_fragment = 0;                 // where that first byte is in the value
};

// What decoding an encapsulated image needs to know.
struct EncapsulatedImage {
  PixelFormat format;
  TransferSyntax syntax;
  std::string photometric;
};

// Splits a Pixel Data value of undefined length into the offset table and fragments.
std::optional<EngineError> split_fragments(std::span<const uint8_t> value, Fragments& fragments);

// Which fragment begins each frame: by the offset table, one fragment per frame, or
// by the start markers of the encoding.
std::optional<EngineError> frame_starts(const Fragments& fragments, uint32_t frames, PixelEncoding encoding,
                                        std::vector<std::size_t>& starts);

// Decodes every frame into the store.
std::optional<EngineError> decode_encapsulated(std::span<const uint8_t> value, const EncapsulatedImage& image,
                                               FrameStore& store);

}  // namespace vt
