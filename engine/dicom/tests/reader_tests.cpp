// The reader on small generated files: the sample conversion and binning, the
// encodings, functional groups, header reads and every refusal.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dicom/dicom.h"
#include "dicom/encapsulated.h"
#include "dicom/tests/dicom_writer.h"

namespace vt {
namespace {

using test::DataSetWriter;
using test::grey_image;

// Defaults to bin 0 and a full read, not a header-only one.
DicomRead read_bytes(const std::vector<uint8_t>& file, uint32_t bin = 0, bool header_only = false) {
  return read_dicom(file, bin, header_only);
}

// Returns "(read)" when the read succeeds, so a case that should have been refused shows up as a
// message mismatch.
std::string failure_of(const std::vector<uint8_t>& file, bool header_only = false) {
  DicomRead read = read_bytes(file, 0, header_only);
  return read.error ? read.error->message() : "(read)";
}

// A failed read records a test failure with its message and returns no voxels.
std::vector<int16_t> voxels_of(const std::vector<uint8_t>& file, uint32_t bin = 0) {
  DicomRead read = read_bytes(file, bin);
  EXPECT_TRUE(read.image) << (read.error ? read.error->message() : "");
  return read.image ? read.image->voxels : std::vector<int16_t>{};
}

// One row of the conversion table. Its file has one row of pixels with one column per stored
// value.
struct ConversionCase {
  const char* name;
  uint16_t bits_stored;
  bool is_signed;
  const char* slope;      // empty: absent
  const char* intercept;  // empty: absent
  const char* photometric;
  std::vector<uint16_t> stored;
  std::vector<int16_t> expected;
};

TEST(SampleConversion, MaskSignRescaleRoundAndClamp) {
  // Worked rows. Slope 0.5 turns 3 into 1.5, which rounds to 2, and 5 into 2.5, which rounds to 3.
  // Signed 12-bit takes bit 11 as the sign, so 0x0800 is -2048 and 0xF001 masks to 1. Intercept
  // -0.5 turns 0 into -1 and 1 into 1. MONOCHROME1 unsigned 12-bit maps s to 4095 - s before the
  // rescale, so 0 becomes 4095 - 1024 = 3071. MONOCHROME1 signed maps s to -1 - s, so 32767
  // becomes -32768.
  const ConversionCase cases[] = {
      {"integer path with intercept -1024", 16, false, "1", "-1024", "MONOCHROME2", {0, 1024, 65535}, {-1024, 0, 32767}},
      {"slope 0.5 rounds halves away from zero", 16, false, "0.5", "0", "MONOCHROME2", {3, 1, 5, 4}, {2, 1, 3, 2}},
      {"slope 0.5 on negative samples", 16, true, "0.5", "", "MONOCHROME2", {0xFFFD, 0xFFFF}, {-2, -1}},
      {"signed 12-bit", 12, true, "", "", "MONOCHROME2", {0x0FFF, 0x0800, 0x07FF, 0xF001}, {-1, -2048, 2047, 1}},
      {"unsigned 12-bit ignores the high bits", 12, false, "", "", "MONOCHROME2", {0xF123, 0x0FFF}, {0x123, 4095}},
      {"fractional intercept", 16, false, "1", "-0.5", "MONOCHROME2", {0, 1, 2}, {-1, 1, 2}},
      {"results clamp to 16 bits", 16, true, "100", "0", "MONOCHROME2", {1000, uint16_t(-1000)}, {32767, -32768}},
      {"integer path saturates", 16, false, "1", "40000", "MONOCHROME2", {0, 65535}, {32767, 32767}},
      {"bits stored 0 counts as 1", 0, false, "", "", "MONOCHROME2", {0xFFFE, 0xFFFF}, {0, 1}},
      {"MONOCHROME1 unsigned 12-bit turns the stored range over", 12, false, "", "", "MONOCHROME1", {0, 100, 4095},
       {4095, 3995, 0}},
      {"MONOCHROME1 before the rescale", 12, false, "1", "-1024", "MONOCHROME1", {0, 4095}, {3071, -1024}},
      {"MONOCHROME1 signed", 16, true, "", "", "MONOCHROME1", {0, 0xFFFF, 0x7FFF}, {-1, 0, -32768}},
  };
  // The intercept is written before the slope so tags stay ascending: 0028,1052, then 0028,1053. A
  // missing slope or intercept leaves the default rescale in force.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto writer = grey_image(test::kExplicitLE, 1, uint16_t(c.stored.size()), c.bits_stored, c.is_signed, c.photometric);
    if (*c.intercept) writer.text(0x0028, 0x1052, "DS", c.intercept);
    if (*c.slope) writer.text(0x0028, 0x1053, "DS", c.slope);
    writer.pixels16(c.stored);
    EXPECT_EQ(voxels_of(writer.file()), c.expected);
  }
}

// One file per slice: a stored value must give the same result in every slice,
// whatever else the slice holds.
TEST(SampleConversion, MonochromeOneSlicesOfASeriesAgree) {
  // Both slices are MONOCHROME1 12-bit with intercept -1024 but hold different values. Stored 60
  // must still map alike, so the inversion can't depend on the values a slice happens to hold.
  auto slice = [](std::vector<uint16_t> stored) {
    auto writer = grey_image(test::kExplicitLE, 1, uint16_t(stored.size()), 12, false, "MONOCHROME1");
    writer.text(0x0028, 0x1052, "DS", "-1024").text(0x0028, 0x1053, "DS", "1").pixels16(stored);
    return voxels_of(writer.file());
  };
  auto first = slice({0, 60, 100});
  auto second = slice({60, 70});
  ASSERT_EQ(first.size(), 3u);
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(first[1], second[0]);
  EXPECT_GT(first[0], first[2]);  // still turned over: low stored values are bright
}

TEST(SampleConversion, RgbAndLuminanceChrominance) {
  // Two pixels: pure red and white.
  auto rgb = [](const char* photometric, bool planar, std::vector<uint8_t> samples) {
    DataSetWriter writer(test::kExplicitLE);
    // Three samples per pixel and 8-bit samples. Planar configuration 1 stores all first samples,
    // then all second, then all third.
    writer.u16(0x0028, 0x0002, 3).text(0x0028, 0x0004, "CS", photometric).u16(0x0028, 0x0006, planar ? 1 : 0);
    writer.u16(0x0028, 0x0010, 1).u16(0x0028, 0x0011, 2).u16(0x0028, 0x0100, 8).u16(0x0028, 0x0101, 8);
    writer.pixels8(samples);
    return voxels_of(writer.file());
  };
  // Red 255, 0, 0 gives 76, about 0.3 of full scale, and white stays 255. For the YBR photometric
  // types only the Y sample becomes the voxel. YBR_FULL_422 shares one Cb Cr pair between two Y
  // samples, so 4 bytes hold both pixels.
  EXPECT_EQ(rgb("RGB", false, {255, 0, 0, 255, 255, 255}), (std::vector<int16_t>{76, 255}));
  EXPECT_EQ(rgb("RGB", true, {255, 255, 0, 255, 0, 255}), (std::vector<int16_t>{76, 255}));
  EXPECT_EQ(rgb("YBR_FULL", false, {10, 1, 2, 20, 3, 4}), (std::vector<int16_t>{10, 20}));
  EXPECT_EQ(rgb("YBR_FULL_422", false, {10, 20, 128, 128}), (std::vector<int16_t>{10, 20}));
}

TEST(InPlaneBinning, BlockMeansRoundHalfUpAndDropTheRest) {
  struct Case {
    uint32_t bin;
    uint32_t rows, columns;
    std::vector<int16_t> expected;  // empty: the frame unchanged
  };
  // A 5 x 5 frame: top-left block 1 2 / 2 2, the block right of it -1 -2 / -2 -2, zeros
  // elsewhere except the last row and column, which hold 1000 and are dropped by factor 2.
  std::vector<uint16_t> frame(25, 0);
  // Row y, column x of the 5-wide frame, as a reference that can be assigned.
  auto at = [&](int y, int x) -> uint16_t& { return frame[y * 5 + x]; };
  at(0, 0) = 1, at(0, 1) = 2, at(1, 0) = 2, at(1, 1) = 2;
  at(0, 2) = uint16_t(-1), at(0, 3) = uint16_t(-2), at(1, 2) = uint16_t(-2), at(1, 3) = uint16_t(-2);
  for (int i = 0; i < 5; ++i) at(4, i) = at(i, 4) = 1000;
  // Means round as floor(sum / n + 1/2), found as (2 sum + n) / (2n) rounded down. The block -1 -2
  // -2 -2 sums to -7, giving floor(-10 / 8) = -2. Factors 0 and 1 leave the frame alone, and
  // factor 8 uses the whole 5 x 5 frame as one block.
  const Case cases[] = {
      {2, 2, 2, {2, -2, 0, 0}},  // 1.75 rounds to 2, -1.75 rounds half up to -2
      {3, 1, 1, {0}},            // top-left 3 x 3 sums to 4: (8 + 9) / 18 rounds down
      {8, 1, 1, {360}},          // limited to 5 x 5: sum 9000, (18000 + 25) / 50
      {1, 5, 5, {}},
      {0, 5, 5, {}},
  };
  auto writer = grey_image(test::kExplicitLE, 5, 5, 16, true);
  writer.pixels16(frame);
  auto file = writer.file();
  for (const auto& c : cases) {
    SCOPED_TRACE("factor " + std::to_string(c.bin));
    DicomRead read = read_bytes(file, c.bin);
    ASSERT_TRUE(read.image);
    EXPECT_EQ(read.image->rows, c.rows);
    EXPECT_EQ(read.image->columns, c.columns);
    // The factor actually used is clamped to at least 1 and at most the frame's size, here 5.
    EXPECT_EQ(read.image->bin_x, std::min(std::max(c.bin, 1u), 5u));
    if (c.expected.empty())
      EXPECT_EQ(read.image->voxels, std::vector<int16_t>(frame.begin(), frame.end()));
    else
      EXPECT_EQ(read.image->voxels, c.expected);
  }
}

TEST(Encodings, ImplicitExplicitBigEndianAndDeflatedAgree) {
  const std::vector<uint16_t> stored = {0, 1, 0x1234, 0xFFFF, 0x8000, 7};
  std::vector<int16_t> reference;
  // The implicit, explicit little-endian, explicit big-endian and deflated syntaxes must decode
  // the same stored values identically. With the sign and intercept -1024, 0xFFFF becomes -1025,
  // and 0x8000 gives -33792, which clamps to -32768.
  for (const char* syntax : {test::kImplicitLE, test::kExplicitLE, test::kExplicitBE, test::kDeflatedLE}) {
    SCOPED_TRACE(syntax);
    auto writer = grey_image(syntax, 2, 3, 16, true);
    writer.text(0x0028, 0x1052, "DS", "-1024").pixels16(stored);
    auto voxels = voxels_of(writer.file());
    ASSERT_EQ(voxels.size(), 6u);
    if (reference.empty()) reference = voxels;
    EXPECT_EQ(voxels, reference);
  }
  // Stored 0x1234 is 4660, and 4660 - 1024 = 3636.
  EXPECT_EQ(reference[2], 0x1234 - 1024);
}

TEST(Encodings, EightBitSamplesInABigEndianWordValueAreSwappedBack) {
  for (const char* vr : {"OW", "OB"}) {
    DataSetWriter writer(test::kExplicitBE);
    writer.u16(0x0028, 0x0010, 1).u16(0x0028, 0x0011, 4).u16(0x0028, 0x0100, 8).u16(0x0028, 0x0101, 8);
    // In big endian an OW value is read as 16-bit words and swapped back, so bytes 1 2 must be
    // written as 2 1. OB is read as bytes and stays as written.
    const std::vector<uint8_t> stored = std::string(vr) == "OW" ? std::vector<uint8_t>{2, 1, 4, 3}
                                                                : std::vector<uint8_t>{1, 2, 3, 4};
    writer.raw(0x7FE0, 0x0010, vr, stored);
    EXPECT_EQ(voxels_of(writer.file()), (std::vector<int16_t>{1, 2, 3, 4})) << vr;
  }
}

// PackBits as literal runs: one segment per byte of each sample, most significant first.
std::vector<uint8_t> rle_frame(const std::vector<uint16_t>& samples) {
  // Two segments, high bytes first (shift 8), then low bytes (shift 0). Each literal run is a
  // count byte holding n - 1, followed by n bytes, at most 128 per run.
  std::vector<std::vector<uint8_t>> segments(2);
  for (int byte = 0; byte < 2; ++byte) {
    for (std::size_t start = 0; start < samples.size(); start += 128) {
      std::size_t count = std::min<std::size_t>(128, samples.size() - start);
      segments[byte].push_back(uint8_t(count - 1));
      for (std::size_t i = 0; i < count; ++i) segments[byte].push_back(uint8_t(samples[start + i] >> (8 - 8 * byte)));
    }
  }
  // The 64-byte RLE header, little endian: a segment count of 2, the first segment at 64, and the
  // second right after the first segment's bytes.
  std::vector<uint8_t> frame(64, 0);
  frame[0] = 2;
  frame[4] = 64;
  uint32_t second = uint32_t(64 + segments[0].size());
  for (int i = 0; i < 4; ++i) frame[8 + i] = uint8_t(second >> (8 * i));
  for (const auto& segment : segments) frame.insert(frame.end(), segment.begin(), segment.end());
  // Pads the frame to even length.
  if (frame.size() % 2) frame.push_back(0);
  return frame;
}

// The basic offset table: each frame's item position measured from the first fragment item,
// counting 8 header bytes plus the frame's bytes per item. Frames of 10 and 12 bytes give offsets
// 0 and 18.
std::vector<uint8_t> offset_table(const std::vector<std::vector<uint8_t>>& frames) {
  std::vector<uint8_t> table;
  uint32_t offset = 0;
  for (const auto& frame : frames) {
    for (int i = 0; i < 4; ++i) table.push_back(uint8_t(offset >> (8 * i)));
    offset += uint32_t(8 + frame.size());
  }
  return table;
}

TEST(Encodings, RleAndDeflatedFramesSplitByOffsetTableOrFragmentCount) {
  // Three frames of six samples each fill the 2 x 3 image.
  const std::vector<std::vector<uint16_t>> frames = {{1, 2, 3, 4, 5, 6}, {300, 301, 302, 303, 304, 305}, {9, 9, 9, 9, 9, 9}};
  std::vector<int16_t> expected;
  for (const auto& frame : frames) expected.insert(expected.end(), frame.begin(), frame.end());
  std::vector<std::vector<uint8_t>> rle, deflated;
  for (const auto& frame : frames) {
    rle.push_back(rle_frame(frame));
    std::vector<uint8_t> bytes;
    for (uint16_t s : frame) bytes.insert(bytes.end(), {uint8_t(s), uint8_t(s >> 8)});
    deflated.push_back(test::deflate_raw(bytes));
    // Pads each deflated frame to even length. The added zero lies after the end of the DEFLATE
    // stream.
    if (deflated.back().size() % 2) deflated.back().push_back(0);
  }
  struct Case {
    const char* syntax;
    std::vector<std::vector<uint8_t>>* parts;
    bool with_table;
  };
  // Every frame is in a fragment of its own. Without a table the reader must pair three fragments
  // with three frames; with the table it follows the offsets.
  for (const Case& c : {Case{test::kRle, &rle, true}, Case{test::kRle, &rle, false},
                        Case{test::kDeflatedFrames, &deflated, true}, Case{test::kDeflatedFrames, &deflated, false}}) {
    SCOPED_TRACE(std::string(c.syntax) + (c.with_table ? " with table" : " without table"));
    auto writer = grey_image(c.syntax, 2, 3, 16, false, "MONOCHROME2", 3);
    writer.fragments(c.with_table ? offset_table(*c.parts) : std::vector<uint8_t>{}, *c.parts);
    EXPECT_EQ(voxels_of(writer.file()), expected);
  }
}

TEST(Encodings, FramesWithoutAnOffsetTableStartAtTheirCodestreamMarkers) {
  // FF D8 starts a JPEG or JPEG-LS codestream, FF 4F FF 51 a JPEG 2000 codestream, and the 8-byte
  // jp2_start the JP2 signature box. The middle fragment, beginning FF D9, starts no frame.
  const std::vector<uint8_t> jpeg_start = {0xFF, 0xD8, 1, 2}, j2k_start = {0xFF, 0x4F, 0xFF, 0x51},
                             jp2_start = {0, 0, 0, 0x0C, 0x6A, 0x50, 0x20, 0x20}, middle = {0xFF, 0xD9, 3, 4};
  struct Case {
    PixelEncoding encoding;
    std::vector<std::vector<uint8_t>> parts;
    uint32_t frames;
    std::vector<std::size_t> starts;  // empty: refused
  };
  // Starts are fragment indexes. The two refused cases find fewer start markers than frames: one
  // JPEG 2000 start for two frames, and two JPEG starts for three.
  const Case cases[] = {
      {PixelEncoding::Jpeg, {jpeg_start, middle, jpeg_start, middle, jpeg_start}, 3, {0, 2, 4}},
      {PixelEncoding::JpegLs, {jpeg_start, middle, jpeg_start}, 2, {0, 2}},
      {PixelEncoding::Jpeg2000, {j2k_start, middle, jp2_start, middle, middle}, 2, {0, 2}},
      {PixelEncoding::Jpeg2000, {j2k_start, jpeg_start, middle}, 2, {}},  // FF D8 starts no JPEG 2000 frame
      {PixelEncoding::Jpeg, {jpeg_start, middle, middle, jpeg_start}, 3, {}},
  };
  for (const auto& c : cases) {
    Fragments fragments;
    for (const auto& part : c.parts) fragments.parts.emplace_back(part);
    // The fragments get ascending offsets 100 apart, and no offset table is set.
    for (std::size_t i = 0; i < c.parts.size(); ++i) fragments.offsets.push_back(i * 100);
    std::vector<std::size_t> starts;
    auto error = frame_starts(fragments, c.frames, c.encoding, starts);
    if (c.starts.empty()) {
      ASSERT_TRUE(error);
      EXPECT_EQ(error->message(), "The file is malformed: the compressed frames can't be told apart.");
    } else {
      EXPECT_FALSE(error);
      EXPECT_EQ(starts, c.starts);
    }
  }
}

TEST(Encodings, AnOffsetTableIsUsedOnlyWhenItNamesFragments) {
  Fragments fragments;
  const std::vector<uint8_t> part = {1, 2, 3, 4};
  for (int i = 0; i < 4; ++i) fragments.parts.emplace_back(part);
  // Fragment items of 4 bytes plus 8 bytes of header sit 12 apart. A table of 0 and 24 names
  // fragments 0 and 2 as the starts of the two frames.
  fragments.offsets = {0, 12, 24, 36};
  std::vector<uint8_t> table = {0, 0, 0, 0, 24, 0, 0, 0};
  fragments.offset_table = table;
  std::vector<std::size_t> starts;
  EXPECT_FALSE(frame_starts(fragments, 2, PixelEncoding::Rle, starts));
  EXPECT_EQ(starts, (std::vector<std::size_t>{0, 2}));
  table[4] = 20;  // names no fragment: the table is not trusted, and the markers decide
  // RLE fragments carry no start marker, so once the table is set aside the four fragments can't
  // be split into two frames.
  EXPECT_TRUE(frame_starts(fragments, 2, PixelEncoding::Rle, starts));
}

TEST(Encodings, OneFrameJoinsAllItsFragments) {
  auto frame = rle_frame({10, 20, 30, 40});
  // The 64-byte header and the segments go in separate fragments. A single frame takes every
  // fragment, joined in order.
  std::vector<uint8_t> head(frame.begin(), frame.begin() + 64), tail(frame.begin() + 64, frame.end());
  auto writer = grey_image(test::kRle, 2, 2);
  writer.fragments({}, {head, tail});
  EXPECT_EQ(voxels_of(writer.file()), (std::vector<int16_t>{10, 20, 30, 40}));
}

std::vector<uint8_t> frame_item(const std::string& position, const char* slope) {
  // One Per-frame Functional Groups item: Plane Position (0020,9113) holding Image Position and,
  // when a slope is given, Pixel Value Transformation (0028,9145) with intercept -100 and that
  // slope.
  DataSetWriter macro(test::kExplicitLE), item(test::kExplicitLE);
  macro.text(0x0020, 0x0032, "DS", position);
  item.sequence(0x0020, 0x9113, {macro.data_set()});
  if (slope) {
    DataSetWriter transform(test::kExplicitLE);
    transform.text(0x0028, 0x1052, "DS", "-100").text(0x0028, 0x1053, "DS", slope);
    item.sequence(0x0028, 0x9145, {transform.data_set()});
  }
  return item.data_set();
}

TEST(FunctionalGroups, SharedAndPerFrameValuesInBothLengthForms) {
  for (bool undefined : {false, true}) {
    SCOPED_TRACE(undefined ? "undefined lengths" : "defined lengths");
    DataSetWriter measures(test::kExplicitLE), orientation(test::kExplicitLE), shared(test::kExplicitLE);
    measures.text(0x0028, 0x0030, "DS", "0.25\\0.5");
    orientation.text(0x0020, 0x0037, "DS", "1\\0\\0\\0\\1\\0");
    // Shared groups (5200,9229) hold pixel spacing and orientation; per-frame groups (5200,9230)
    // hold one item per frame. Each pass writes them first with defined lengths, then with
    // undefined ones.
    shared.sequence(0x0028, 0x9110, {measures.data_set()}, undefined);
    shared.sequence(0x0020, 0x9116, {orientation.data_set()}, undefined);
    auto writer = grey_image(test::kExplicitLE, 1, 2, 16, false, "MONOCHROME2", 2);
    writer.sequence(0x5200, 0x9229, {shared.data_set()}, undefined);
    writer.sequence(0x5200, 0x9230, {frame_item("0\\0\\0", nullptr), frame_item("0\\0\\2.5", "2")}, undefined);
    // Two frames, each of two pixels, 1 and 2. Frame 1 becomes 2 x 1 - 100 = -98 and 2 x 2 - 100 =
    // -96.
    writer.pixels16({1, 2, 1, 2});
    DicomRead read = read_bytes(writer.file());
    ASSERT_TRUE(read.image) << read.error->message();
    const DicomImage& image = *read.image;
    ASSERT_TRUE(image.shared_groups && image.shared_groups->pixel_spacing && image.shared_groups->orientation);
    EXPECT_EQ(*image.shared_groups->pixel_spacing, (std::array<double, 2>{0.25, 0.5}));
    ASSERT_EQ(image.frame_groups.size(), 2u);
    ASSERT_TRUE(image.frame_groups[1].position);
    EXPECT_DOUBLE_EQ((*image.frame_groups[1].position)[2], 2.5);
    // Frame 0 has no rescale of its own (slope 1, intercept 0); frame 1 has 2 and -100.
    EXPECT_EQ(image.voxels, (std::vector<int16_t>{1, 2, -98, -96}));
  }
}

TEST(HeaderRead, StopsAtTheImageSizeAndSaysWhenThePrefixIsShort) {
  auto writer = grey_image(test::kExplicitLE, 3, 4, 16, false, "MONOCHROME2", 5);
  // 60 samples fill 3 rows by 4 columns by 5 frames.
  writer.pixels16(std::vector<uint16_t>(60, 1));
  auto file = writer.file();
  // A header read fills in size, frame count and series, but decodes no voxels.
  DicomRead header = read_bytes(file, 0, true);
  ASSERT_TRUE(header.image);
  EXPECT_EQ(header.image->rows, 3u);
  EXPECT_EQ(header.image->columns, 4u);
  EXPECT_EQ(header.image->frames, 5u);
  EXPECT_EQ(header.image->series_uid, "1.2.3");
  EXPECT_TRUE(header.image->voxels.empty());

  // A prefix that ends inside the Series Instance UID value.
  std::string uid = "1.2.3";
  auto found = std::search(file.begin(), file.end(), uid.begin(), uid.end());
  // Three bytes of the UID remain, "1.2", so the prefix ends inside the element's value.
  std::vector<uint8_t> prefix(file.begin(), found + 3);
  EXPECT_EQ(failure_of(prefix, true), "This file ends early; it may be damaged or still copying.");

  // The same for a deflated data set cut in the middle of its stream.
  auto deflated = grey_image(test::kDeflatedLE, 3, 4);
  deflated.pixels16(std::vector<uint16_t>(12, 1));
  auto packed = deflated.file();
  std::vector<uint8_t> cut(packed.begin(), packed.begin() + 150);
  EXPECT_EQ(failure_of(cut, true), "This file ends early; it may be damaged or still copying.");
  EXPECT_EQ(failure_of(cut, false), "This file ends early; it may be damaged or still copying.");
}

// When header_only is set, the file is read for its header only.
struct RefusalCase {
  const char* name;
  std::vector<uint8_t> file;
  std::string message;
  bool header_only = false;
};

// A valid 1 x 1 image whose transfer syntax is the only thing varied.
std::vector<uint8_t> with_syntax(const char* uid) {
  auto writer = grey_image(uid, 1, 1);
  writer.pixels16({0});
  return writer.file();
}

// Nests depth undefined-length private sequences (0009,1010) and wraps them in one more at the
// top, so the innermost item lies depth + 1 sequences down. A 1 x 1 image follows.
std::vector<uint8_t> nested_sequences(int depth) {
  DataSetWriter writer(test::kExplicitLE);
  std::vector<uint8_t> inner;
  for (int i = 0; i < depth; ++i) {
    DataSetWriter level(test::kExplicitLE);
    level.sequence(0x0009, 0x1010, {inner}, true);
    inner = level.data_set();
  }
  writer.sequence(0x0009, 0x1010, {inner}, true);
  writer.u16(0x0028, 0x0010, 1).u16(0x0028, 0x0011, 1).pixels16({0});
  return writer.file();
}

std::vector<RefusalCase> refusal_cases() {
  const std::string malformed = "The file is malformed: ";
  std::vector<RefusalCase> cases;
  auto good = with_syntax(test::kExplicitLE);
  // 131 bytes end before the DICM magic is complete.
  cases.push_back({"131 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 131), "This file is not a DICOM image."});
  auto no_magic = good;
  // Byte 128 is the D of DICM.
  no_magic[128] = 'X';
  cases.push_back({"no DICM", no_magic, "This file is not a DICOM image."});
  const std::pair<const char*, const char*> syntaxes[] = {
      {"1.2.840.10008.1.2.4.92", "multi-component JPEG 2000 images"},
      {"1.2.840.10008.1.2.4.95", "images kept on a JPIP server"},
      {"1.2.840.10008.1.2.4.203", "High-Throughput JPEG 2000 images"},
      {"1.2.840.10008.1.2.4.111", "JPEG XL images"},
      {"1.2.840.10008.1.2.4.102", "video (MPEG or HEVC)"},
      {"1.2.840.10008.1.2.4.67", "images in an unknown encoding"},
      {"1.2.3.4", "images in an unknown encoding"},
  };
  // Each refused UID gives its reason, then the UID itself, in the message.
  for (auto [uid, reason] : syntaxes)
    cases.push_back({uid, with_syntax(uid), std::string("Not supported yet: ") + reason + " (transfer syntax " + uid + ")."});
  // A JPEG file is refused even though its one fragment holds a start marker and an end marker.
  auto jpeg = grey_image("1.2.840.10008.1.2.4.50", 1, 1);
  jpeg.fragments({}, {{0xFF, 0xD8, 0xFF, 0xD9}});
  cases.push_back({"a JPEG image before its decoder exists", jpeg.file(),
                   "Not supported yet: JPEG images (transfer syntax 1.2.840.10008.1.2.4.50)."});

  DataSetWriter no_image(test::kExplicitLE);
  no_image.text(0x0008, 0x0060, "CS", "SR");
  cases.push_back({"no image at all", no_image.file(), "This DICOM file holds no image."});
  // The image size is given, but Pixel Data is never written.
  auto size_only = grey_image(test::kExplicitLE, 2, 2);
  cases.push_back({"a size but no pixel data", size_only.file(), malformed + "no pixel data."});

  auto samples = grey_image(test::kExplicitLE, 1, 1);
  // A second Samples per Pixel element with value 2 follows grey_image's value 1. The message
  // shows that the later value is the one used.
  samples.u16(0x0028, 0x0002, 2).pixels16({0, 0});
  cases.push_back({"two samples per pixel", samples.file(), "Not supported yet: images with 2 samples per pixel."});
  DataSetWriter palette(test::kExplicitLE);
  // PALETTE COLOR with 3 samples is refused by photometric type, not by sample count.
  palette.u16(0x0028, 0x0002, 3).text(0x0028, 0x0004, "CS", "PALETTE COLOR").u16(0x0028, 0x0010, 1);
  palette.u16(0x0028, 0x0011, 1).pixels16({0, 0, 0});
  cases.push_back({"palette colour", palette.file(), "Not supported yet: PALETTE COLOR colour images."});
  auto no_rows = grey_image(test::kExplicitLE, 0, 4);
  no_rows.pixels16({0, 0, 0, 0});
  cases.push_back({"no rows", no_rows.file(), malformed + "no image size."});
  cases.push_back({"no rows, header only", no_rows.file(), malformed + "no image size.", true});
  // 65535 x 65535 pixels x 2 frames x 2 bytes is about 17 GB. The refusal comes on size, even
  // though only one sample is written.
  auto huge = grey_image(test::kExplicitLE, 65535, 65535, 16, false, "MONOCHROME2", 2);
  huge.pixels16({0});
  cases.push_back({"image too large", huge.file(), malformed + "image too large."});
  auto wide = grey_image(test::kExplicitLE, 1, 1);
  // A second Bits Allocated element, now 32, follows grey_image's 16.
  wide.u16(0x0028, 0x0100, 32).pixels16({0, 0});
  cases.push_back({"32-bit pixels", wide.file(), "Not supported yet: 32-bit pixels."});
  auto short_pixels = grey_image(test::kExplicitLE, 2, 2);
  // Three samples for a 2 x 2 image: six bytes where eight are needed.
  short_pixels.pixels16({0, 0, 0});
  cases.push_back({"too few pixel bytes", short_pixels.file(), "This file ends early; it may be damaged or still copying."});

  auto native_fragments = grey_image(test::kExplicitLE, 2, 2);
  native_fragments.fragments({}, {{0, 0, 0, 0, 0, 0, 0, 0}});
  cases.push_back({"fragments in a native file", native_fragments.file(),
                   malformed + "compressed pixel data in a file that says it is uncompressed."});
  auto rle_defined = grey_image(test::kRle, 2, 2);
  // RLE pixel data written with a defined length instead of as items.
  rle_defined.pixels16({0, 0, 0, 0});
  cases.push_back({"RLE outside fragments", rle_defined.file(), malformed + "compressed pixel data outside fragments."});
  auto no_fragments = grey_image(test::kRle, 2, 2);
  no_fragments.fragments({}, {});
  cases.push_back({"no fragments", no_fragments.file(), malformed + "no pixel data."});
  auto bad_item = grey_image(test::kRle, 2, 2);
  // An empty offset table item, then 8 bytes whose tag is not FFFE,E000, and no sequence
  // delimiter.
  bad_item.raw(0x7FE0, 0x0010, "OB", std::vector<uint8_t>{0xFE, 0xFF, 0x00, 0xE0, 0, 0, 0, 0, 1, 2, 3, 4, 0, 0, 0, 0}, true);
  cases.push_back({"an item that is not an item", bad_item.file(), malformed + "the compressed pixel data is malformed."});
  auto two_for_three = grey_image(test::kRle, 2, 2, 16, false, "MONOCHROME2", 3);
  // Two fragments for three frames, no offset table, and no start markers in RLE.
  two_for_three.fragments({}, {rle_frame({1, 2, 3, 4}), rle_frame({1, 2, 3, 4})});
  cases.push_back({"frames can't be told apart", two_for_three.file(), malformed + "the compressed frames can't be told apart."});
  auto rle_count = grey_image(test::kRle, 2, 2);
  auto bad_frame = rle_frame({1, 2, 3, 4});
  // The header now claims 3 segments while the offsets name only two.
  bad_frame[0] = 3;
  rle_count.fragments({}, {bad_frame});
  cases.push_back({"RLE segment count", rle_count.file(), malformed + "an RLE frame is damaged."});
  auto rle_short = grey_image(test::kRle, 2, 2);
  auto short_frame = rle_frame({1, 2, 3, 4});
  // Dropping 4 bytes leaves the second segment with its count byte but none of the 4 samples' low
  // bytes.
  short_frame.resize(short_frame.size() - 4);
  rle_short.fragments({}, {short_frame});
  cases.push_back({"RLE segment gives too few bytes", rle_short.file(), malformed + "an RLE frame is damaged."});

  auto damaged = with_syntax(test::kDeflatedLE);
  // 132 + 8 + 22 is the end of the meta group: preamble and magic, the UID element's header, and
  // the 22-byte UID.
  damaged[132 + 8 + 22] = 0x07;  // the first block of the data set claims the reserved block type
  cases.push_back({"damaged deflated data", damaged, malformed + "the deflated data is damaged."});
  // nested_sequences(17) puts 18 sequences inside one another and is refused, while 3, four deep,
  // is read in the test below.
  cases.push_back({"sequences nested too deeply", nested_sequences(17), malformed + "sequences nested too deeply."});

  auto groups_99 = grey_image(test::kExplicitLE, 1, 1, 16, false, "MONOCHROME2", 100);
  // 99 per-frame items for 100 frames with defined lengths. The next case has 3 items for 2 frames
  // with undefined lengths, so both length forms are checked.
  groups_99.sequence(0x5200, 0x9230, std::vector<std::vector<uint8_t>>(99, frame_item("0\\0\\0", nullptr)));
  groups_99.pixels16(std::vector<uint16_t>(100, 0));
  cases.push_back({"99 frame groups for 100 frames", groups_99.file(),
                   malformed + "the functional groups don't match the number of frames."});
  auto groups_3 = grey_image(test::kExplicitLE, 1, 1, 16, false, "MONOCHROME2", 2);
  groups_3.sequence(0x5200, 0x9230, std::vector<std::vector<uint8_t>>(3, frame_item("0\\0\\0", nullptr)), true);
  groups_3.pixels16(std::vector<uint16_t>(2, 0));
  cases.push_back({"3 frame groups for 2 frames", groups_3.file(),
                   malformed + "the functional groups don't match the number of frames."});
  auto overrun_item = frame_item("0\\0\\0", nullptr);
  overrun_item.resize(overrun_item.size() - 2);  // the last value now runs past its item
  auto overrun = grey_image(test::kExplicitLE, 1, 1);
  overrun.sequence(0x5200, 0x9230, {overrun_item});
  overrun.pixels16({0});
  cases.push_back({"a value runs past its item", overrun.file(), malformed + "a sequence runs past its length."});
  return cases;
}

TEST(Refusals, SequencesNestedWithinTheLimitAreSkipped) {
  // The three nested undefined-length sequences are read past, and the 1 x 1 image after them
  // decodes to 0.
  EXPECT_EQ(voxels_of(nested_sequences(3)), (std::vector<int16_t>{0}));
}

TEST(Refusals, EveryRefusalHasItsMessage) {
  // Each case must be refused with exactly its message; the reads that should succeed are tested
  // elsewhere.
  for (const auto& c : refusal_cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure_of(c.file, c.header_only), c.message);
  }
}

}  // namespace
}  // namespace vt
