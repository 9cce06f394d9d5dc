// RLE Lossless frames: a 64-byte header of segment offsets, then one PackBits
// segment per byte of each sample, most significant byte first.
#pragma once

#include <optional>
#include <span>

#include "base/error.h"
#include "dicom/codecs.h"
#include "dicom/pixels.h"

namespace vt {

// Decodes one RLE frame into one plane of samples per component.
std::optional<EngineError> decode_rle_frame(std::span<const uint8_t> frame, const PixelFormat& format,
                                            DecodedFrame& decoded);

}  // namespace vt
