// The compressed-frame decoders available to this build. Until a decoder for an
// encoding is part of the engine, its images are refused by name and syntax.
#include "dicom/codecs.h"

namespace vt {

namespace {
const char* encoding_name(PixelEncoding encoding) {
  switch (encoding) {
    case PixelEncoding::Jpeg: return "JPEG images";
    case PixelEncoding::JpegLs: return "JPEG-LS images";
    case PixelEncoding::Jpeg2000: return "JPEG 2000 images";
    default: return "images in an unknown encoding";
  }
}
}  // namespace

std::optional<EngineError> decode_compressed_frame(const CodedFrame& frame, DecodedFrame&) {
  return EngineError::unsupported(std::string(encoding_name(frame.syntax->pixels)) + " (transfer syntax " +
                                  frame.syntax->uid + ")");
}

}  // namespace vt
