/*
 * Tests the core of the export layer: Params reading of number records, the result buffer and its
 * answer layouts, block alignment, state reset and grid forgetting, the memory count, and thread
 * pool start. Everything shares the one engine state, so most tests that touch it call vt_reset
 * first. Params reads move front to back, and a refused read must leave the position unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "base/pool.h"
#include "wasm/abi.h"
#include "wasm/answer.h"
#include "wasm/params.h"
#include "wasm/state.h"

namespace vt {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The record is read in order: v3 takes 1, 2, 3; count(2) reads the 2 and accepts it because at
// least 2 × 2 numbers follow; take(4) gives 10 to 13; only 7.5 remains.
TEST(Params, ReadsVectorsViewsAndCountsInOrder) {
  const double record[] = {1, 2, 3, 2, 10, 11, 12, 13, 7.5};
  Params params(record, 9);
  auto v = params.v3();
  ASSERT_TRUE(v);
  EXPECT_EQ(*v, (std::array<double, 3>{1, 2, 3}));
  auto points = params.count(2);
  ASSERT_TRUE(points);
  EXPECT_EQ(*points, 2u);
  auto view = params.take(4);
  ASSERT_TRUE(view);
  EXPECT_EQ((*view)[3], 13);
  EXPECT_EQ(params.remaining(), 1u);
}

// Every case must be refused. The last one asks for 4e18 items of 2^30 numbers each, a product
// beyond 64 bits, so count has to refuse instead of wrapping.
TEST(Params, RefusesNonFiniteShortAndBadCounts) {
  struct Case {
    const char* name;
    std::vector<double> record;
    std::function<bool(Params&)> read;
  } cases[] = {
      {"v3 with NaN", {1, kNaN, 3}, [](Params& p) { return p.v3().has_value(); }},
      {"v3 with infinity", {1, 2, -kInf}, [](Params& p) { return p.v3().has_value(); }},
      {"v3 short", {1, 2}, [](Params& p) { return p.v3().has_value(); }},
      {"take short", {1, 2, 3}, [](Params& p) { return p.take(4).has_value(); }},
      {"take with NaN at the end", {1, 2, kNaN}, [](Params& p) { return p.take(3).has_value(); }},
      {"count with nothing left", {}, [](Params& p) { return p.count(1).has_value(); }},
      {"count NaN", {kNaN, 1}, [](Params& p) { return p.count(1).has_value(); }},
      {"count infinite", {kInf}, [](Params& p) { return p.count(0).has_value(); }},
      {"count negative", {-1, 1}, [](Params& p) { return p.count(1).has_value(); }},
      {"count not whole", {1.5, 1, 1}, [](Params& p) { return p.count(1).has_value(); }},
      {"count beyond the numbers after it", {2, 1, 2, 3, 4, 5}, [](Params& p) { return p.count(3).has_value(); }},
      {"count too large to multiply", {4e18, 1}, [](Params& p) { return p.count(1u << 30).has_value(); }},
  };
  for (auto& c : cases) {
    Params params(c.record.data(), c.record.size());
    EXPECT_FALSE(c.read(params)) << c.name;
  }
}

// After the refused v3 all six numbers are still unread. In the second record, a count of 2 items
// of 2 numbers each needs exactly the 4 that follow, and this is accepted.
TEST(Params, ARefusedReadConsumesNothing) {
  const double record[] = {1, kNaN, 3, 4, 5, 6};
  Params params(record, 6);
  EXPECT_FALSE(params.v3());
  EXPECT_EQ(params.remaining(), 6u);
  const double counted[] = {2, 1, 1, 1, 1};
  Params exact(counted, 5);
  EXPECT_EQ(exact.count(2), 2u);
}

std::string result_text() {
  return std::string(reinterpret_cast<const char*>(vt_result_ptr()), vt_result_len());
}

// fail answers -1 and stores the message text; ok_f64 stores raw doubles at 8 bytes each, so 2
// numbers give 16 bytes; ok_empty brings the length back to 0.
TEST(ResultBuffer, EachAnswerReplacesTheLast) {
  vt_reset();
  EXPECT_EQ(vt_result_len(), 0u);
  EXPECT_EQ(fail("Open a CBCT first."), -1);
  EXPECT_EQ(result_text(), "Open a CBCT first.");
  EXPECT_EQ(fail(EngineError::malformed("a value")), -1);
  EXPECT_EQ(result_text(), "The file is malformed: a value.");
  const double numbers[] = {1.5, -2};
  EXPECT_EQ(ok_f64(numbers), 0);
  ASSERT_EQ(vt_result_len(), 16u);
  double back[2];
  std::memcpy(back, vt_result_ptr(), 16);
  EXPECT_EQ(back[0], 1.5);
  EXPECT_EQ(back[1], -2);
  EXPECT_EQ(ok_empty(), 0);
  EXPECT_EQ(vt_result_len(), 0u);
}

// Three header doubles take 24 bytes, then the 3 × 2 pixels follow at one byte each: 24 + 6 = 30
// bytes, with the first pixel at offset 24 and the last at 29.
TEST(ResultBuffer, GreyImageIsHeaderThenPixels) {
  const double header[] = {3, 2, 41.5};
  const uint8_t pixels[] = {0, 1, 2, 253, 254, 255};
  ASSERT_EQ(grey_result(header, pixels), 0);
  ASSERT_EQ(vt_result_len(), 30u);
  double width;
  std::memcpy(&width, vt_result_ptr(), 8);
  EXPECT_EQ(width, 3);
  EXPECT_EQ(vt_result_ptr()[24], 0);
  EXPECT_EQ(vt_result_ptr()[29], 255);
}

// Every size, including 0, must give a non-null block on an 8-byte boundary, so f64 records
// written there can be read in place.
TEST(Alloc, BlocksAreEightByteAligned) {
  for (uint32_t size : {0u, 1u, 3u, 8u, 13u, 1000u}) {
    void* block = vt_alloc(size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 8, 0u);
    vt_free(block, size);
  }
}

// Fills several parts and leaves a failure message behind, then checks that reset empties all of
// them and the result buffer too.
TEST(Reset, ForgetsObjectsIdsAndEveryPart) {
  auto& before = state();
  before.objects.resize(3);
  before.volume.emplace();
  before.bin_factor = 2;
  before.pending_files.push_back({1, 2, 3});
  before.ai_label_map.assign(10, 1);
  fail("Unknown object.");
  vt_reset();
  auto& after = state();
  EXPECT_TRUE(after.objects.empty());
  EXPECT_FALSE(after.volume);
  EXPECT_EQ(after.bin_factor, 0u);
  EXPECT_TRUE(after.pending_files.empty());
  EXPECT_TRUE(after.ai_label_map.empty());
  EXPECT_EQ(vt_result_len(), 0u);
}

// forget_grid_data clears the arch cache, the AI map, the jaw box and the painting, but leaves the
// objects as they were.
TEST(State, VolumeChangesForgetGridDataButKeepObjects) {
  vt_reset();
  auto& s = state();
  s.objects.resize(2);
  s.arch_cache[0] = Arch{};
  s.ai_label_map.assign(8, 2);
  s.jaw_box = JawBox{};
  s.label_painting = LabelPainting{};
  s.forget_grid_data();
  EXPECT_EQ(s.objects.size(), 2u);
  EXPECT_FALSE(s.arch_cache[0]);
  EXPECT_TRUE(s.ai_label_map.empty());
  EXPECT_FALSE(s.jaw_box);
  EXPECT_FALSE(s.label_painting);
}

// The expected sum counts voxels at 2 bytes each (100 give 200), label bytes at 1, and each of the
// mesh's three 3-element lists at 4 bytes per element.
TEST(State, HeldAddsUpVolumesMapsAndObjects) {
  vt_reset();
  auto& s = state();
  s.volume.emplace();
  s.volume->voxels.resize(100);
  s.ai_label_map.resize(50);
  s.objects.emplace_back();
  s.objects.back().positions.resize(3);
  s.objects.back().normals.resize(3);
  s.objects.back().indices.resize(3);
  EXPECT_EQ(s.held(), 200u + 50u + 12u + 12u + 12u);
}

// The pool is stopped first so one left from an earlier test can't make the first start fail. The
// second start answers -1 with a message, and the pool is stopped again at the end.
TEST(Threads, StartsThePoolOnceAndRefusesASecondStart) {
  stop_pool();
  ASSERT_EQ(vt_threads(2), 0);
  EXPECT_EQ(pool_threads(), 2u);
  EXPECT_EQ(vt_threads(2), -1);
  EXPECT_EQ(result_text(), "The engine's threads are already running.");
  stop_pool();
}

}  // namespace
}  // namespace vt
