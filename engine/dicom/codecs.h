// The decoders of compressed frames (JPEG, JPEG-LS, JPEG 2000) as the reader calls
// them: frame bytes in, integer samples out, one plane per component.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "dicom/syntax.h"

namespace vt {

// One compressed frame and what the image says it must hold.
struct CodedFrame {
  std::span<const uint8_t> bytes;
  uint32_t rows = 0, columns = 0;
  std::string photometric;
  const TransferSyntax* syntax = nullptr;
};

// Decoded samples, component after component (rows x columns each). One component
// is the grey value (or luminance Y); three are R, G, B reduced by the luminance.
struct DecodedFrame {
  unsigned components = 1;
  std::vector<uint32_t> samples;
};

// Decodes one frame of a JPEG, JPEG-LS or JPEG 2000 encoded image.
std::optional<EngineError> decode_compressed_frame(const CodedFrame& frame, DecodedFrame& decoded);

}  // namespace vt
