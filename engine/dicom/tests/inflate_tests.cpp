// The raw DEFLATE decoder against zlib: the deflated test files and random streams of
// every block kind, cut streams and damaged ones.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "dicom/inflate.h"
#include "dicom/tests/dicom_writer.h"

namespace vt {
namespace {

namespace fs = std::filesystem;

// zlib's own reading of a raw stream: the bytes and whether the stream ended.
bool zlib_inflate(const std::vector<uint8_t>& packed, std::vector<uint8_t>& out) {
  // Window bits -15 mean raw DEFLATE, as in the streams under test.
  z_stream stream{};
  inflateInit2(&stream, -15);
  // Output starts at 64 KiB and doubles whenever zlib has filled it.
  out.assign(1 << 16, 0);
  stream.next_in = const_cast<uint8_t*>(packed.data());
  stream.avail_in = uInt(packed.size());
  int status = Z_OK;
  while (status == Z_OK) {
    if (stream.total_out == out.size()) out.resize(out.size() * 2);
    stream.next_out = out.data() + stream.total_out;
    stream.avail_out = uInt(out.size() - stream.total_out);
    status = inflate(&stream, Z_NO_FLUSH);
    // A Z_BUF_ERROR with output room left means no progress is possible because the input ran out
    // before the stream's end. With no room left, zlib only needs more space, so the loop
    // continues.
    if (status == Z_BUF_ERROR && stream.avail_out != 0) break;
    if (status == Z_BUF_ERROR) status = Z_OK;
  }
  out.resize(stream.total_out);
  inflateEnd(&stream);
  // True only when zlib saw the final block end correctly.
  return status == Z_STREAM_END;
}

// Data that compresses in every way: runs, repeats at many distances, and noise.
std::vector<uint8_t> mixed_data(std::mt19937& random, std::size_t size) {
  std::vector<uint8_t> data;
  // Four kinds of chunk are chosen at random, each 1 to 300 bytes long.
  std::uniform_int_distribution<int> kind(0, 3), byte(0, 255), length(1, 300);
  while (data.size() < size) {
    int n = length(random);
    switch (kind(random)) {
      // A run of one repeated byte.
      case 0: data.insert(data.end(), n, uint8_t(byte(random))); break;
      case 1:
        // Noise that barely compresses.
        for (int i = 0; i < n; ++i) data.push_back(uint8_t(byte(random)));
        break;
      case 2:
        // Copies earlier data from a random start. The modulo repeats the copied stretch when it
        // is shorter than n, which is like a DEFLATE match whose distance is less than its length.
        // The copy is skipped while data is still empty.
        if (!data.empty()) {
          std::size_t from = std::uniform_int_distribution<std::size_t>(0, data.size() - 1)(random);
          for (int i = 0; i < n; ++i) data.push_back(data[from + i % (data.size() - from)]);
        }
        break;
      default:
        // Text over four letters, which favours short Huffman codes.
        for (int i = 0; i < n; ++i) data.push_back(uint8_t('a' + byte(random) % 4));
    }
  }
  // The last chunk may go past size, so the data is cut to exactly size.
  data.resize(size);
  return data;
}

TEST(Inflate, MatchesZlibOnRandomStreamsOfEveryBlockKind) {
  // A fixed seed makes every run draw the same streams.
  std::mt19937 random(7);
  const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
  // Sizes 0 and 1 give empty and tiny streams. 70000 and 300000 go past the 32 KiB window and past
  // the 65535-byte limit of a stored block.
  for (std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(1000), std::size_t(70000), std::size_t(300000)}) {
    // Level 0 writes stored blocks, and Z_FIXED forces fixed Huffman codes. Together with the
    // other strategies, every block kind appears.
    for (int level : {0, 1, 6, 9}) {
      for (int strategy : strategies) {
        SCOPED_TRACE(testing::Message() << "size " << size << " level " << level << " strategy " << strategy);
        auto data = mixed_data(random, size);
        auto packed = test::deflate_raw(data, level, strategy);
        std::vector<uint8_t> out;
        // SIZE_MAX sets no limit on the output.
        ASSERT_EQ(inflate_raw(packed, out, SIZE_MAX), InflateStatus::Done);
        EXPECT_TRUE(out == data);
      }
    }
  }
}

TEST(Inflate, CutStreamsEndWithTheirInputAndKeepWhatWasDecoded) {
  std::mt19937 random(11);
  auto data = mixed_data(random, 50000);
  auto packed = test::deflate_raw(data, 6, Z_DEFAULT_STRATEGY);
  // The step is 1 + length / 8, so prefixes are dense near the start and sparser later: 0, 1, ...,
  // 8, 10, 12, ..., 16, 19.
  for (std::size_t length = 0; length < packed.size(); length += 1 + length / 8) {
    std::vector<uint8_t> prefix(packed.begin(), packed.begin() + length), out;
    // Every proper prefix, the empty one included, must report InputEnded, never Damaged. Whatever
    // it produced must match the start of the data.
    ASSERT_EQ(inflate_raw(prefix, out, SIZE_MAX), InflateStatus::InputEnded) << length;
    ASSERT_LE(out.size(), data.size());
    EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin())) << length;
  }
}

TEST(Inflate, StopsAtTheLimit) {
  std::vector<uint8_t> data(200000, 42), out;
  auto packed = test::deflate_raw(data, 9, Z_DEFAULT_STRATEGY);
  // The output stops at exactly 1234 bytes. In the next call, a limit equal to the full size still
  // lets the stream finish.
  EXPECT_EQ(inflate_raw(packed, out, 1234), InflateStatus::LimitReached);
  EXPECT_EQ(out, std::vector<uint8_t>(1234, 42));
  EXPECT_EQ(inflate_raw(packed, out, data.size()), InflateStatus::Done);
}

// Damaged streams: wherever zlib finds the stream complete and correct, so do we;
// where zlib refuses, we never report a complete stream with different bytes.
TEST(Inflate, DamagedStreamsAgreeWithZlib) {
  std::mt19937 random(13);
  auto data = mixed_data(random, 20000);
  auto packed = test::deflate_raw(data, 6, Z_DEFAULT_STRATEGY);
  std::uniform_int_distribution<std::size_t> where(0, packed.size() - 1);
  for (int trial = 0; trial < 300; ++trial) {
    auto broken = packed;
    // Each trial flips one bit at a random byte, cycling through the eight bit positions.
    broken[where(random)] ^= uint8_t(1 << (trial % 8));
    std::vector<uint8_t> ours, theirs;
    InflateStatus status = inflate_raw(broken, ours, SIZE_MAX);
    bool zlib_done = zlib_inflate(broken, theirs);
    // If both decoders finish, their bytes must match. If only ours finishes, that is a failure.
    // Every other mix is allowed, since the two may stop at different points.
    if (status == InflateStatus::Done && zlib_done) EXPECT_TRUE(ours == theirs) << trial;
    if (status == InflateStatus::Done && !zlib_done) ADD_FAILURE() << "accepted a stream zlib refuses, trial " << trial;
  }
  std::vector<uint8_t> out;
  EXPECT_EQ(inflate_raw(std::vector<uint8_t>{0x07}, out, SIZE_MAX), InflateStatus::Damaged);  // block type 3
}

// VELTRANE_TESTDATA, when set, replaces the build's default test data directory.
fs::path testdata() {
  const char* set = std::getenv("VELTRANE_TESTDATA");
  return fs::path(set ? set : VT_DEFAULT_TESTDATA) / "dicom";
}

TEST(Inflate, MatchesZlibOnTheDeflatedTestFile) {
  fs::path path = testdata() / "pydicom-debian" / "image_dfl.dcm";
  // The test is skipped, not failed, when the sample file is absent.
  if (!fs::exists(path)) GTEST_SKIP() << "test data absent: " << path;
  std::ifstream file(path, std::ios::binary);
  std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(file), {});
  // The data set follows the file meta group, whose length is its first element.
  std::size_t meta_end = 144 + (bytes[140] | bytes[141] << 8 | bytes[142] << 16 | bytes[143] << 24);
  // The group length value ends at 144: 128 preamble bytes, 4 for DICM, 8 for that element's tag,
  // VR and length, and 4 for the value. Adding the value to 144 skips the rest of the meta group.
  std::vector<uint8_t> packed(bytes.begin() + meta_end, bytes.end()), ours, theirs;
  ASSERT_TRUE(zlib_inflate(packed, theirs));
  ASSERT_EQ(inflate_raw(packed, ours, SIZE_MAX), InflateStatus::Done);
  EXPECT_TRUE(ours == theirs);
  // Inflating must make the data set larger, which shows the stream really was compressed.
  EXPECT_GT(ours.size(), packed.size());
}

}  // namespace
}  // namespace vt
