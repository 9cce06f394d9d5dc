// The DICOM exports: header answers, the bin factor, and the batch rule of
// vt_add_dicom (order kept, files without an image skipped, the first failure stops).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/pool.h"
#include "dicom/tests/dicom_writer.h"
#include "wasm/abi.h"
#include "wasm/dicom_exports.h"

namespace vt {
namespace {

// The text the last export left in the shared result buffer, read by pointer and length.
std::string result_text() { return std::string(reinterpret_cast<const char*>(vt_result_ptr()), vt_result_len()); }

// A 2 x 2 slice whose four samples and z position all equal value, so each decoded image can be
// told apart by its first voxel.
std::vector<uint8_t> slice(uint16_t value, const std::string& series = "1.2.3") {
  auto writer = test::grey_image(test::kExplicitLE, 2, 2);
  writer.text(0x0020, 0x0032, "DS", "0\\0\\" + std::to_string(value));
  writer.pixels16({value, value, value, value});
  auto file = writer.file();
  if (series != "1.2.3") {
    // std::end minus one leaves out the literal's NUL. The new series overwrites the first "1.2.3"
    // in place, so it must be the same length: the element length is not changed.
    auto at = std::search(file.begin(), file.end(), std::begin("1.2.3"), std::end("1.2.3") - 1);
    std::copy(series.begin(), series.end(), at);
  }
  return file;
}

int32_t add(const std::vector<uint8_t>& file) { return vt_add_dicom(file.data(), uint32_t(file.size())); }

TEST(DicomExports, HeaderAnswersJsonOrAsksForMore) {
  vt_reset();
  auto writer = test::grey_image(test::kExplicitLE, 3, 4, 16, false, "MONOCHROME2", 7);
  writer.pixels16(std::vector<uint16_t>(84, 0));
  auto file = writer.file();
  EXPECT_EQ(vt_dicom_header(file.data(), uint32_t(file.size())), 0);
  EXPECT_EQ(result_text(), R"({"seriesUid":"1.2.3","rows":3,"cols":4,"frames":7})");
  // At 150 bytes the DICM magic is present but the file is incomplete, so the call asks for more
  // with -2. At 100 bytes the file stops before the magic at offset 128, so it is refused with -1.
  EXPECT_EQ(vt_dicom_header(file.data(), 150), -2);
  EXPECT_EQ(result_text(), "This file ends early; it may be damaged or still copying.");
  EXPECT_EQ(vt_dicom_header(file.data(), 100), -1);
  EXPECT_EQ(result_text(), "This file is not a DICOM image.");
}

TEST(DicomExports, FilesAreDecodedInTheOrderGivenWhateverTheThreadCount) {
  std::vector<std::vector<int16_t>> by_threads;
  // Zero threads runs without a pool. Two threads starts a pool, and each pass stops its pool
  // before the next pass begins.
  for (unsigned threads : {0u, 2u}) {
    std::string error;
    if (threads) ASSERT_TRUE(start_pool(threads, error)) << error;
    vt_reset();
    // Factor 2 turns each 2 x 2 slice into one voxel, the mean of four equal samples, which is
    // value itself.
    vt_dicom_bin(2);
    for (uint16_t value = 1; value <= 40; ++value) ASSERT_EQ(add(slice(value)), 0);
    std::string failure;
    // Without threads the files were already decoded as they were added, so only the pooled pass
    // has a queue to decode here.
    ASSERT_TRUE(decode_pending(state(), failure)) << failure;
    std::vector<int16_t> firsts;
    for (const auto& image : state().images) {
      EXPECT_EQ(image.voxels.size(), 1u);  // 2 x 2 reduced by 2
      firsts.push_back(image.voxels.at(0));
    }
    by_threads.push_back(firsts);
    stop_pool();
  }
  ASSERT_EQ(by_threads[0].size(), 40u);
  // Slice i + 1 was added i-th, so the order of adding survives decoding in both passes.
  for (int i = 0; i < 40; ++i) EXPECT_EQ(by_threads[0][i], i + 1);
  EXPECT_EQ(by_threads[0], by_threads[1]);
  // After a reset there are no images and no queued files, and the bin factor is back to 0.
  vt_reset();
  EXPECT_TRUE(state().images.empty());
  EXPECT_TRUE(state().pending_files.empty());
  EXPECT_EQ(state().bin_factor, 0u);
}

// Without worker threads a file is decoded as it is added and its bytes are not kept;
// with them, files wait in the queue for a batch.
TEST(DicomExports, FilesAreQueuedOnlyWhenThreadsCanShareTheDecoding) {
  for (unsigned threads : {0u, 2u}) {
    SCOPED_TRACE(threads);
    std::string error;
    if (threads) ASSERT_TRUE(start_pool(threads, error)) << error;
    vt_reset();
    ASSERT_EQ(add(slice(6)), 0);
    ASSERT_EQ(add(slice(7)), 0);
    // With threads the two files wait undecoded. Without threads each file becomes an image as it
    // is added.
    EXPECT_EQ(state().pending_files.size(), threads ? 2u : 0u);
    EXPECT_EQ(state().images.size(), threads ? 0u : 2u);
    stop_pool();
  }
  vt_reset();
}

TEST(DicomExports, TheFirstFailureStopsTheBatchAndFilesWithoutAnImageAreSkipped) {
  vt_reset();
  test::DataSetWriter report(test::kExplicitLE);
  report.text(0x0008, 0x0060, "CS", "SR");
  auto damaged = slice(3);
  // Losing the last two pixel bytes makes this file end early.
  damaged.resize(damaged.size() - 2);
  ASSERT_EQ(add(slice(1)), 0);
  // A file with no image is accepted and then skipped, not counted as a failure.
  ASSERT_EQ(add(report.file()), 0);
  ASSERT_EQ(add(slice(2)), 0);
  ASSERT_EQ(add(damaged), 0);  // queued: its failure comes with the decoding
  ASSERT_EQ(add(slice(4)), 0);
  std::string failure;
  // Decoding stops at the damaged third file. Slices 1 and 2 are kept, slice 4 is never decoded,
  // and the queue and its byte count are emptied anyway.
  EXPECT_FALSE(decode_pending(state(), failure));
  EXPECT_EQ(failure, "This file ends early; it may be damaged or still copying.");
  ASSERT_EQ(state().images.size(), 2u);
  EXPECT_EQ(state().images[0].voxels[0], 1);
  EXPECT_EQ(state().images[1].voxels[0], 2);
  EXPECT_TRUE(state().pending_files.empty());
  EXPECT_EQ(state().pending_bytes, 0u);
}

TEST(DicomExports, AFileOf64MiBIsDecodedAtOnceAfterThePendingOnes) {
  vt_reset();
  ASSERT_EQ(add(slice(5)), 0);
  const uint16_t rows = 4096, columns = 8193;  // 2 x 4096 x 8193 bytes of pixels: just over 64 MiB
  auto writer = test::grey_image(test::kExplicitLE, rows, columns);
  writer.pixels16(std::vector<uint16_t>(std::size_t(rows) * columns, 9));
  auto big = writer.file();
  ASSERT_GE(big.size(), 67108864u);
  // The large file is decoded at once, after the queued slice 5 is decoded, so the images keep the
  // order they were added in.
  ASSERT_EQ(add(big), 0);
  EXPECT_TRUE(state().pending_files.empty());
  ASSERT_EQ(state().images.size(), 2u);
  EXPECT_EQ(state().images[0].voxels[0], 5);
  EXPECT_EQ(state().images[1].rows, rows);
  EXPECT_EQ(state().images[1].voxels.back(), 9);
  big.resize(big.size() - 2);
  // For a file this large the failure is returned by vt_add_dicom itself, not later by the batch.
  EXPECT_EQ(add(big), -1);
  EXPECT_EQ(result_text(), "This file ends early; it may be damaged or still copying.");
  vt_reset();
}

}  // namespace
}  // namespace vt
