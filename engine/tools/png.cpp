// Greyscale PNG writing with our own zlib stream: unfiltered rows in stored DEFLATE
// blocks, framed by Adler-32, in chunks checked by CRC-32.
#include "tools/png.h"

#include <algorithm>
#include <array>

#include "tools/command.h"

namespace vt::tool {

namespace {

constexpr std::array<uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// A stored block's length field is 16 bits, so each block holds at most 65535 bytes.
constexpr std::size_t kStoredBlockLimit = 65535;

std::array<uint32_t, 256> crc_table() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    // Table form of the reflected CRC-32 that PNG chunks use.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

uint32_t crc32(std::span<const uint8_t> bytes) {
  // Built once, on the first call.
  static const auto table = crc_table();
  uint32_t c = 0xffffffffu;
  for (uint8_t b : bytes) c = table[(c ^ b) & 0xff] ^ (c >> 8);
  return c ^ 0xffffffffu;
}

uint32_t adler32(std::span<const uint8_t> bytes) {
  constexpr uint32_t kModulus = 65521;
  constexpr std::size_t kRunBeforeReduce = 5552;  // the longest run whose sums fit 32 bits
  uint32_t a = 1, b = 0;
  for (std::size_t start = 0; start < bytes.size(); start += kRunBeforeReduce) {
    const std::size_t end = std::min(bytes.size(), start + kRunBeforeReduce);
    for (std::size_t i = start; i < end; ++i) {
      a += bytes[i];
      b += a;
    }
    // Both sums are reduced modulo 65521 after each run. For "ab" that gives a = 1+97+98 = 196 and
    // b = 98+196 = 294.
    a %= kModulus;
    b %= kModulus;
  }
  return (b << 16) | a;
}

void put_u32_big_endian(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

void put_u16_little_endian(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(uint8_t(value));
  out.push_back(uint8_t(value >> 8));
}

// A zlib stream (no compression) of the given bytes.
std::vector<uint8_t> zlib_stored(std::span<const uint8_t> data) {
  std::vector<uint8_t> out = {0x78, 0x01};  // 32 KiB window, fastest level; (0x7801 % 31 == 0)
  // Room for 5 header bytes per full block, plus the zlib header and the Adler-32 trailer.
  out.reserve(data.size() + data.size() / kStoredBlockLimit * 5 + 16);
  std::size_t done = 0;
  // do-while so empty data still gets one final stored block of length 0.
  do {
    const std::size_t length = std::min(kStoredBlockLimit, data.size() - done);
    const bool last = done + length == data.size();
    // The whole byte holds BFINAL and BTYPE; the stored block's length fields then start on a byte
    // boundary.
    out.push_back(last ? 1 : 0);  // BFINAL, BTYPE 00 (stored)
    put_u16_little_endian(out, uint16_t(length));
    // NLEN is the one's complement of LEN, which decoders check against it.
    put_u16_little_endian(out, uint16_t(~length));
    out.insert(out.end(), data.begin() + done, data.begin() + done + length);
    done += length;
  } while (done < data.size());
  // Adler-32 of the uncompressed rows, big-endian, as zlib's trailer.
  put_u32_big_endian(out, adler32(data));
  return out;
}

void put_chunk(std::vector<uint8_t>& out, const char (&type)[5], std::span<const uint8_t> data) {
  put_u32_big_endian(out, uint32_t(data.size()));
  // The CRC covers the type and data but not the length.
  const std::size_t typed_from = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put_u32_big_endian(out, crc32(std::span<const uint8_t>(out).subspan(typed_from)));
}

}  // namespace

std::vector<uint8_t> grey_png(std::span<const uint8_t> pixels, uint32_t width, uint32_t height) {
  std::vector<uint8_t> header;
  put_u32_big_endian(header, width);
  put_u32_big_endian(header, height);
  header.insert(header.end(), {8, 0, 0, 0, 0});  // 8 bits, greyscale, deflate, no filter, no interlace

  std::vector<uint8_t> rows;
  // Each row carries one filter byte. A 3 x 2 image makes 8 row bytes and a 19-byte IDAT payload
  // (2 + 5 + 8 + 4).
  rows.reserve((std::size_t(width) + 1) * height);
  for (uint32_t y = 0; y < height; ++y) {
    rows.push_back(0);  // filter type None
    // pixels must hold at least width x height bytes, row by row.
    const auto row = pixels.subspan(std::size_t(y) * width, width);
    rows.insert(rows.end(), row.begin(), row.end());
  }

  std::vector<uint8_t> png(kSignature.begin(), kSignature.end());
  put_chunk(png, "IHDR", header);
  put_chunk(png, "IDAT", zlib_stored(rows));
  put_chunk(png, "IEND", {});
  return png;
}

void write_grey_png(const std::string& path, std::span<const uint8_t> pixels, uint32_t width,
                    uint32_t height) {
  write_file(path, grey_png(pixels, width, height));
}

}  // namespace vt::tool
