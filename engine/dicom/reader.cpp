/*
 * Parses a byte span in one file's byte order and VR mode. u32 is built from two u16 reads in that
 * order. header() reads the tag at the current position, picks one of three header layouts, and
 * leaves the position at the start of the value. Callers skip the value with seek(value + length).
 */
#include "dicom/reader.h"

namespace vt {

namespace {
// Explicit VRs whose header has two reserved bytes and a 4-byte length.
bool has_long_length(const char vr[2]) {
  static const char* const kLong[] = {"OB", "OD", "OF", "OL", "OV", "OW", "SQ", "SV", "UC", "UN", "UR", "UT", "UV"};
  for (const char* name : kLong)
    if (vr[0] == name[0] && vr[1] == name[1]) return true;
  return false;
}
}  // namespace

uint16_t Reader::u16(std::size_t at) const {
  uint16_t a = data_[at], b = data_[at + 1];
  return big_endian_ ? uint16_t(a << 8 | b) : uint16_t(b << 8 | a);
}

uint32_t Reader::u32(std::size_t at) const {
  uint32_t low = u16(at), high = u16(at + 2);
  return big_endian_ ? (low << 16 | high) : (high << 16 | low);
}

std::optional<Element> Reader::header() {
  if (remaining() < 8) return std::nullopt;
  Element element;
  element.tag = tag(u16(position_), u16(position_ + 2));
  std::size_t at = position_ + 4;
  // Item and delimiter tags (group FFFE) and implicit VR files use tag plus a 4-byte length, 8
  // bytes in all.
  if (element.group() == 0xFFFE || !explicit_vr_) {
    element.length = u32(at);
    at += 4;
  } else {
    element.vr[0] = char(data_[at]);
    element.vr[1] = char(data_[at + 1]);
    // A long-length VR is followed by 2 reserved bytes and a 4-byte length, 12 bytes in all. Any
    // other VR takes a 2-byte length, 8 bytes in all.
    if (has_long_length(element.vr)) {
      if (remaining() < 12) return std::nullopt;
      element.length = u32(at + 4);
      at += 8;
    } else {
      element.length = u16(at + 2);
      at += 4;
    }
  }
  element.value = at;
  position_ = at;
  return element;
}

}  // namespace vt
