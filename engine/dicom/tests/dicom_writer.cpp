/*
 * Builds small DICOM files byte by byte for the reader's tests. A DataSetWriter appends each
 * element's header and value to its buffer, using the VR form and byte order that its transfer
 * syntax UID implies. file() then wraps that buffer in a zero preamble, the DICM magic and a meta
 * group that holds only the transfer syntax. A sequence is built by a nested writer of the same
 * syntax, and that writer's bytes become the SQ value. Elements come out in the order they are
 * added, so callers must add them in the order the reader expects.
 */
#include "dicom/tests/dicom_writer.h"

#include <zlib.h>

#include <cstring>

namespace vt::test {

namespace {
// True for the VRs whose explicit-VR header has two zero bytes and a 32-bit length. Every other VR
// gets a 16-bit length. Only the first two characters of vr are compared.
bool long_length(const char* vr) {
  for (const char* name : {"OB", "OD", "OF", "OL", "OV", "OW", "SQ", "SV", "UC", "UN", "UR", "UT", "UV"})
    if (std::strncmp(vr, name, 2) == 0) return true;
  return false;
}

// Always little endian, whatever the writer's syntax. It is used for the meta group and for the
// encapsulated item headers.
void append_le16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(uint8_t(value));
  out.push_back(uint8_t(value >> 8));
}

// The low half goes first, so 0x12345678 is written as 78 56 34 12.
void append_le32(std::vector<uint8_t>& out, uint32_t value) {
  append_le16(out, uint16_t(value));
  append_le16(out, uint16_t(value >> 16));
}
}  // namespace

// Every UID other than the implicit one writes explicit VRs, and only the explicit big-endian UID
// swaps bytes. So kDeflatedLE, kRle and kDeflatedFrames all write explicit little endian.
DataSetWriter::DataSetWriter(const std::string& syntax_uid)
    : syntax_(syntax_uid), explicit_vr_(syntax_uid != kImplicitLE), big_endian_(syntax_uid == kExplicitBE) {}

// Writes in the syntax's byte order: 0x1234 becomes 12 34 in big endian and 34 12 otherwise.
void DataSetWriter::put16(uint16_t value) {
  if (big_endian_) {
    bytes_.push_back(uint8_t(value >> 8));
    bytes_.push_back(uint8_t(value));
  } else {
    append_le16(bytes_, value);
  }
}

// In big endian the high half goes first through put16, so each half is swapped as well.
void DataSetWriter::put32(uint32_t value) {
  if (big_endian_) {
    put16(uint16_t(value >> 16));
    put16(uint16_t(value));
  } else {
    append_le32(bytes_, value);
  }
}

// Writes only the tag and the length; the caller appends the value afterwards.
void DataSetWriter::header(uint16_t group, uint16_t element, const char* vr, uint32_t length) {
  put16(group);
  put16(element);
  // Implicit VR, and the group FFFE item and delimiter tags in every syntax, carry no VR. A 32-bit
  // length follows the tag directly, so the header is 8 bytes.
  if (!explicit_vr_ || group == 0xFFFE) {
    put32(length);
  } else if (long_length(vr)) {
    bytes_.insert(bytes_.end(), {uint8_t(vr[0]), uint8_t(vr[1]), 0, 0});
    put32(length);
  } else {
    bytes_.insert(bytes_.end(), {uint8_t(vr[0]), uint8_t(vr[1])});
    put16(uint16_t(length));
  }
}

DataSetWriter& DataSetWriter::text(uint16_t group, uint16_t element, const char* vr, const std::string& value) {
  std::string padded = value;
  // A UI value is padded with a NUL and every other VR with a space, so "1.2.3" is written as 6
  // bytes ending in 0.
  if (padded.size() % 2) padded += std::strncmp(vr, "UI", 2) == 0 ? '\0' : ' ';
  return raw(group, element, vr, std::span(reinterpret_cast<const uint8_t*>(padded.data()), padded.size()));
}

// Always 2 bytes with VR US, in the syntax's byte order.
DataSetWriter& DataSetWriter::u16(uint16_t group, uint16_t element, uint16_t value) {
  header(group, element, "US", 2);
  put16(value);
  return *this;
}

// With undefined_length the header says FFFFFFFF, but the value bytes follow unchanged. Any
// delimiter must already be inside value, as sequence() arranges.
DataSetWriter& DataSetWriter::raw(uint16_t group, uint16_t element, const char* vr, std::span<const uint8_t> value,
                                  bool undefined_length) {
  header(group, element, vr, undefined_length ? 0xFFFFFFFF : uint32_t(value.size()));
  bytes_.insert(bytes_.end(), value.begin(), value.end());
  return *this;
}

// The nested writer shares the syntax, so item headers follow the outer byte order. With undefined
// lengths, each item ends with an Item Delimitation and the whole sequence ends with a Sequence
// Delimitation, both of length 0.
DataSetWriter& DataSetWriter::sequence(uint16_t group, uint16_t element, const std::vector<std::vector<uint8_t>>& items,
                                       bool undefined_lengths) {
  std::vector<uint8_t> value;
  DataSetWriter inner(syntax_);
  for (const auto& item : items) {
    // Item tag FFFE,E000. The VR argument is never written, because group FFFE takes the 8-byte
    // header form.
    inner.raw(0xFFFE, 0xE000, "  ", item, undefined_lengths);
    if (undefined_lengths) inner.header(0xFFFE, 0xE00D, "  ", 0);
  }
  if (undefined_lengths) inner.header(0xFFFE, 0xE0DD, "  ", 0);
  return raw(group, element, "SQ", inner.bytes_, undefined_lengths);
}

// Each sample goes through put16, so it follows the syntax's byte order. The length is 2 bytes per
// sample, so 4 samples give 8.
DataSetWriter& DataSetWriter::pixels16(const std::vector<uint16_t>& samples) {
  header(0x7FE0, 0x0010, "OW", uint32_t(2 * samples.size()));
  for (uint16_t sample : samples) put16(sample);
  return *this;
}

// The bytes are copied as given, with no swap even in big endian.
DataSetWriter& DataSetWriter::pixels8(const std::vector<uint8_t>& samples) {
  return raw(0x7FE0, 0x0010, "OB", samples);
}

// Pixel Data of undefined length. First comes the offset table item, which is empty when none is
// given, then one item per part, then the Sequence Delimitation FFFE,E0DD with zero length.
DataSetWriter& DataSetWriter::fragments(const std::vector<uint8_t>& offset_table,
                                        const std::vector<std::vector<uint8_t>>& parts) {
  header(0x7FE0, 0x0010, "OB", 0xFFFFFFFF);
  // Item headers here are always little endian, unlike header(), which follows the syntax.
  auto item = [&](const std::vector<uint8_t>& bytes) {
    append_le16(bytes_, 0xFFFE);
    append_le16(bytes_, 0xE000);
    append_le32(bytes_, uint32_t(bytes.size()));
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  };
  item(offset_table);
  for (const auto& part : parts) item(part);
  bytes_.insert(bytes_.end(), {0xFE, 0xFF, 0xDD, 0xE0, 0, 0, 0, 0});
  return *this;
}

// 128 zero bytes, then DICM. The meta group holds only Transfer Syntax UID (0002,0010), in
// explicit little endian, with no group length element.
std::vector<uint8_t> DataSetWriter::file() const {
  std::vector<uint8_t> out(128, 0);
  out.insert(out.end(), {'D', 'I', 'C', 'M'});
  std::string uid = syntax_;
  if (uid.size() % 2) uid += '\0';
  out.insert(out.end(), {0x02, 0x00, 0x10, 0x00, 'U', 'I'});
  append_le16(out, uint16_t(uid.size()));
  out.insert(out.end(), uid.begin(), uid.end());
  // Only kDeflatedLE compresses the data set. The meta group before it stays uncompressed.
  if (syntax_ == kDeflatedLE) {
    auto packed = deflate_raw(bytes_);
    out.insert(out.end(), packed.begin(), packed.end());
  } else {
    out.insert(out.end(), bytes_.begin(), bytes_.end());
  }
  return out;
}

// Adds its elements in ascending tag order, so later tags such as rescale or Pixel Data keep the
// data set sorted. Bits Allocated is always 16, and Number of Frames is written only when frames
// is not 1.
DataSetWriter grey_image(const std::string& syntax_uid, uint16_t rows, uint16_t columns, uint16_t bits_stored,
                         bool is_signed, const std::string& photometric, int frames) {
  DataSetWriter writer(syntax_uid);
  writer.text(0x0008, 0x0060, "CS", "CT").text(0x0020, 0x000E, "UI", "1.2.3");
  writer.u16(0x0028, 0x0002, 1).text(0x0028, 0x0004, "CS", photometric);
  if (frames != 1) writer.text(0x0028, 0x0008, "IS", std::to_string(frames));
  writer.u16(0x0028, 0x0010, rows).u16(0x0028, 0x0011, columns);
  writer.u16(0x0028, 0x0100, 16).u16(0x0028, 0x0101, bits_stored).u16(0x0028, 0x0103, is_signed ? 1 : 0);
  return writer;
}

// Window bits -15 select raw DEFLATE, with no zlib header or checksum. The output is sized by
// deflateBound plus 16 so that one Z_FINISH call can finish the stream, and it is then cut to
// total_out.
std::vector<uint8_t> deflate_raw(std::span<const uint8_t> bytes, int level, int strategy) {
  z_stream stream{};
  deflateInit2(&stream, level, Z_DEFLATED, -15, 8, strategy);
  std::vector<uint8_t> out(deflateBound(&stream, bytes.size()) + 16);
  stream.next_in = const_cast<uint8_t*>(bytes.data());
  stream.avail_in = uInt(bytes.size());
  stream.next_out = out.data();
  stream.avail_out = uInt(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

}  // namespace vt::test
