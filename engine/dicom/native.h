// Uncompressed pixel data: samples laid out frame after frame in the file's byte order.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "base/error.h"
#include "dicom/pixels.h"

namespace vt {

// Samples in one frame as stored (3 per pixel for colour, 4 per 2 pixels for YBR 4:2:2).
uint64_t samples_per_frame(const PixelFormat& format);

// Decodes every frame of a native Pixel Data value into the store.
std::optional<EngineError> decode_native(std::span<const uint8_t> value, const PixelFormat& format, FrameStore& store);

// Converts the frame at position `frame` of uncompressed samples held in `value`
// (which begins at frame 0) with `px` into `out` (one full frame). `value` must
// hold the whole frame.
void convert_native_frame(std::span<const uint8_t> value, uint32_t frame, const Px& px, const PixelFormat& format,
                          int16_t* out);

}  // namespace vt
