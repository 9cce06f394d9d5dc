// The byte source of the DICOM reader: element headers and numbers in a file's
// byte order and VR mode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace vt {

constexpr uint32_t kUndefinedLength = 0xFFFFFFFF;

constexpr uint32_t tag(uint16_t group, uint16_t element) { return uint32_t(group) << 16 | element; }

constexpr uint32_t kItem = tag(0xFFFE, 0xE000);
constexpr uint32_t kItemEnd = tag(0xFFFE, 0xE00D);
constexpr uint32_t kSequenceEnd = tag(0xFFFE, 0xE0DD);
constexpr uint32_t kPixelData = tag(0x7FE0, 0x0010);

// Little-endian numbers, whatever the file's byte order (encapsulated items and RLE headers).
inline uint16_t le16(const uint8_t* at) { return uint16_t(at[0] | at[1] << 8); }
inline uint32_t le32(const uint8_t* at) { return uint32_t(le16(at)) | uint32_t(le16(at + 2)) << 16; }

// One element header: its tag, VR (two spaces when the file gives none), value length
// and where the value starts.
struct Element {
  uint32_t tag = 0;
  char vr[2] = {' ', ' '};
  uint32_t length = 0;
  std::size_t value = 0;

  bool undefined_length() const { return length == kUndefinedLength; }
  bool has_vr(const char* name) const { return vr[0] == name[0] && vr[1] == name[1]; }
  uint16_t group() const { return uint16_t(tag >> 16); }
};

class Reader {
 public:
  Reader(std::span<const uint8_t> data, bool big_endian, bool explicit_vr)
      : data_(data), big_endian_(big_endian), explicit_vr_(explicit_vr) {}

  std::span<const uint8_t> data() const { return data_; }
  std::size_t size() const { return data_.size(); }
  std::size_t position() const { return position_; }
  std::size_t remaining() const { return data_.size() - position_; }
  void seek(std::size_t position) { position_ = position; }
  bool big_endian() const { return big_endian_; }
  bool explicit_vr() const { return explicit_vr_; }

  uint16_t u16(std::size_t at) const;
  uint32_t u32(std::size_t at) const;

  // Reads the element header at the position and moves past it (not past the value);
  // nothing when the header runs past the end of the data.
  std::optional<Element> header();

 private:
  std::span<const uint8_t> data_;
  std::size_t position_ = 0;
  bool big_endian_;
  bool explicit_vr_;
};

}  // namespace vt
