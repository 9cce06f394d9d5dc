// The PNG writer's files read back with zlib: chunk checksums, the zlib stream and the rows.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "tools/png.h"

namespace vt::tool {
namespace {

// One chunk as the test needs it: the four-letter type and the data, without the length and CRC
// fields around them.
struct Chunk {
  std::string type;
  std::vector<uint8_t> data;
};

// Reads four bytes most significant first, the order PNG uses for lengths, image sizes and CRCs;
// bytes 0, 0, 1, 44 give 300.
uint32_t big_endian(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The file's chunks, each checked against zlib's CRC-32.
std::vector<Chunk> read_chunks(const std::vector<uint8_t>& png) {
  const uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  EXPECT_EQ(std::memcmp(png.data(), signature, 8), 0);
  std::vector<Chunk> chunks;
  std::size_t at = 8;
  // Each chunk takes 12 bytes besides its data (4 for the length, 4 for the type, 4 for the CRC),
  // so the walk stops once fewer than 12 bytes remain.
  while (at + 12 <= png.size()) {
    const uint32_t length = big_endian(&png[at]);
    EXPECT_LE(at + 12 + length, png.size());
    const uint8_t* typed = &png[at + 4];
    // The CRC covers the type and the data, 4 + length bytes from `typed`, and is stored right
    // after the data.
    EXPECT_EQ(big_endian(typed + 4 + length), uint32_t(crc32(0, typed, 4 + length)));
    chunks.push_back({std::string(typed, typed + 4), std::vector<uint8_t>(typed + 4, typed + 4 + length)});
    at += 12 + length;
  }
  // Landing exactly on the end means no trailing bytes and no chunk running past the file.
  EXPECT_EQ(at, png.size());
  return chunks;
}

TEST(GreyPng, ReadsBackThroughZlib) {
  struct Case {
    uint32_t width, height;
  };
  // One pixel; a stream of several stored blocks (> 65535 bytes); an odd shape.
  for (auto [width, height] : {Case{1, 1}, Case{300, 300}, Case{7, 1000}}) {
    std::vector<uint8_t> pixels(std::size_t(width) * height);
    // A pattern that wraps through every byte value and shifts every 7 pixels; i = 8 gives 248 + 1
    // = 249.
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 31 + i / 7);
    const auto chunks = read_chunks(grey_png(pixels, width, height));
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].type, "IHDR");
    EXPECT_EQ(chunks[1].type, "IDAT");
    EXPECT_EQ(chunks[2].type, "IEND");
    ASSERT_EQ(chunks[0].data.size(), 13u);
    EXPECT_EQ(big_endian(&chunks[0].data[0]), width);
    EXPECT_EQ(big_endian(&chunks[0].data[4]), height);
    // After width and height come bit depth 8, colour type 0 (greyscale), then compression, filter
    // and interlace methods, all 0.
    EXPECT_EQ(std::vector<uint8_t>(chunks[0].data.begin() + 8, chunks[0].data.end()),
              (std::vector<uint8_t>{8, 0, 0, 0, 0}));

    // zlib checks the stream's header and Adler-32 while inflating.
    std::vector<uint8_t> rows((width + 1) * std::size_t(height) + 1);
    uLongf size = rows.size();
    ASSERT_EQ(uncompress(rows.data(), &size, chunks[1].data.data(), chunks[1].data.size()), Z_OK);
    // Each row is one filter byte plus `width` pixels: 8 × 1000 = 8000 bytes for the 7 × 1000
    // case. The buffer's spare byte makes a stream that inflates to more than that show up here as
    // a wrong size.
    ASSERT_EQ(size, (width + 1) * std::size_t(height));
    for (uint32_t y = 0; y < height; ++y) {
      const uint8_t* row = &rows[y * std::size_t(width + 1)];
      // Filter type 0 means the bytes after it are the pixels as they are, so they compare
      // directly with the input.
      ASSERT_EQ(row[0], 0) << "filter of row " << y;
      ASSERT_EQ(std::memcmp(row + 1, &pixels[y * std::size_t(width)], width), 0) << "row " << y;
    }
  }
}

}  // namespace
}  // namespace vt::tool
