/*
 * Turns a Transfer Syntax UID into a TransferSyntax: byte order, VR mode, whether the data set is
 * deflated, and the pixel encoding. find_transfer_syntax checks the fixed UIDs first, then the
 * encapsulated encodings, and accepts explicit VR little endian with its defaults. Anything else
 * is refused with a reason that names the UID.
 */
#include "dicom/syntax.h"

#include <charconv>

namespace vt {

namespace {

constexpr std::string_view kJpegFamily = "1.2.840.10008.1.2.4.";

// The N of 1.2.840.10008.1.2.4.N, or -1 when the UID is not of that form.
int jpeg_family_number(std::string_view uid) {
  // The prefix must match and the rest must be only decimal digits. "...4.50" gives 50, while
  // "...4.50.1" gives -1.
  if (uid.substr(0, kJpegFamily.size()) != kJpegFamily) return -1;
  std::string_view digits = uid.substr(kJpegFamily.size());
  int number = -1;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (error != std::errc() || end != digits.data() + digits.size()) return -1;
  return number;
}

const char* refusal_reason(std::string_view uid) {
  int n = jpeg_family_number(uid);
  if (n == 92 || n == 93) return "multi-component JPEG 2000 images";
  if (n == 94 || n == 95 || n == 204 || n == 205) return "images kept on a JPIP server";
  if (n >= 201 && n <= 203) return "High-Throughput JPEG 2000 images";
  if (n >= 110 && n <= 112) return "JPEG XL images";
  // A UID not matched above whose number starts with 10, such as 100 or 108, is reported as video.
  if (uid.substr(0, kJpegFamily.size() + 2) == "1.2.840.10008.1.2.4.10") return "video (MPEG or HEVC)";
  return "images in an unknown encoding";
}

std::optional<PixelEncoding> encapsulated_encoding(std::string_view uid) {
  if (uid == "1.2.840.10008.1.2.5") return PixelEncoding::Rle;
  if (uid == "1.2.840.10008.1.2.8.1") return PixelEncoding::DeflatedFrames;
  int n = jpeg_family_number(uid);
  if ((n >= 50 && n <= 66) || n == 70) return PixelEncoding::Jpeg;
  if (n == 80 || n == 81) return PixelEncoding::JpegLs;
  if (n == 90 || n == 91) return PixelEncoding::Jpeg2000;
  return std::nullopt;
}

}  // namespace

bool find_transfer_syntax(std::string_view uid, TransferSyntax& syntax, std::optional<EngineError>& refusal) {
  // The whole struct is reset so that fields from an earlier call cannot carry over. Only the UID
  // is kept.
  syntax = TransferSyntax{std::string(uid)};
  if (uid == "1.2.840.10008.1.2") {
    syntax.explicit_vr = false;
  } else if (uid == "1.2.840.10008.1.2.2") {
    syntax.big_endian = true;
  } else if (uid == "1.2.840.10008.1.2.1.99") {
    syntax.deflated = true;
  } else if (auto encoding = encapsulated_encoding(uid)) {
    syntax.pixels = *encoding;
  } else if (uid != kExplicitLittleEndian) {
    refusal = EngineError::unsupported(std::string(refusal_reason(uid)) + " (transfer syntax " + std::string(uid) + ")");
    return false;
  }
  return true;
}

}  // namespace vt
