// Writes small DICOM files for the reader's tests: a file meta group naming the
// transfer syntax, then data set elements in the order given.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vt::test {

constexpr const char* kImplicitLE = "1.2.840.10008.1.2";
constexpr const char* kExplicitLE = "1.2.840.10008.1.2.1";
constexpr const char* kExplicitBE = "1.2.840.10008.1.2.2";
constexpr const char* kDeflatedLE = "1.2.840.10008.1.2.1.99";
constexpr const char* kRle = "1.2.840.10008.1.2.5";
constexpr const char* kDeflatedFrames = "1.2.840.10008.1.2.8.1";

class DataSetWriter {
 public:
  explicit DataSetWriter(const std::string& syntax_uid = kExplicitLE);

  // An element with the value as given (padded to even length with a space for text VRs).
  DataSetWriter& text(uint16_t group, uint16_t element, const char* vr, const std::string& value);
  DataSetWriter& u16(uint16_t group, uint16_t element, uint16_t value);
  DataSetWriter& raw(uint16_t group, uint16_t element, const char* vr, std::span<const uint8_t> value,
                     bool undefined_length = false);
  // A sequence of items, each the bytes of a nested data set; lengths defined or not.
  DataSetWriter& sequence(uint16_t group, uint16_t element, const std::vector<std::vector<uint8_t>>& items,
                          bool undefined_lengths = false);
  // Native Pixel Data: 16-bit samples in the syntax's byte order, or bytes as given.
  DataSetWriter& pixels16(const std::vector<uint16_t>& samples);
  DataSetWriter& pixels8(const std::vector<uint8_t>& samples);
  // Encapsulated Pixel Data: an offset table, then the fragments.
  DataSetWriter& fragments(const std::vector<uint8_t>& offset_table, const std::vector<std::vector<uint8_t>>& parts);

  const std::vector<uint8_t>& data_set() const { return bytes_; }
  // The whole file: preamble, "DICM", file meta group and the data set (deflated
  // when the syntax says so).
  std::vector<uint8_t> file() const;

 private:
  void header(uint16_t group, uint16_t element, const char* vr, uint32_t length);
  void put16(uint16_t value);
  void put32(uint32_t value);

  std::string syntax_;
  bool explicit_vr_, big_endian_;
  std::vector<uint8_t> bytes_;
};

// The attributes of a grey 16-bit image up to Pixel Representation (modality CT,
// series "1.2.3", MONOCHROME2 unless told); the caller adds the rest and the pixels.
DataSetWriter grey_image(const std::string& syntax_uid, uint16_t rows, uint16_t columns, uint16_t bits_stored = 16,
                         bool is_signed = false, const std::string& photometric = "MONOCHROME2", int frames = 1);

// Raw DEFLATE of bytes by zlib (no header), at a zlib level and strategy.
std::vector<uint8_t> deflate_raw(std::span<const uint8_t> bytes, int level = 6, int strategy = 0);

}  // namespace vt::test
