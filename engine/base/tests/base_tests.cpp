/*
 * Tests the JSON writers, the error sentences, Outcome and the thread pool with GoogleTest. The
 * pool tests start and stop the shared pool themselves and check that ranged sums and parallel_map
 * results match bit for bit across 1, 2 and 7 threads, that a second start is refused, that nested
 * loops complete, and that many short jobs in a row all finish.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <numeric>

#include "base/error.h"
#include "base/json.h"
#include "base/pool.h"

namespace vt {
namespace {

TEST(JsonStr, EscapesOnlyQuotesBackslashesAndControlCharacters) {
  struct Case {
    std::string text, expected;
  } cases[] = {
      {"plain", "\"plain\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"C:\\scans", "\"C:\\\\scans\""},
      {std::string("a\nb\tc\x01\x1f", 7), "\"a\\u000ab\\u0009c\\u0001\\u001f\""},
      {"/slash and \x7f stay", "\"/slash and \x7f stay\""},
      {"M\xc3\xbcller \xe6\x9d\x8e", "\"M\xc3\xbcller \xe6\x9d\x8e\""},
      {"", "\"\""},
  };
  // DEL (0x7f) and multi-byte UTF-8 are expected unescaped, since only bytes below 0x20, quotes
  // and backslashes are escaped; the explicit length 7 keeps all control bytes in the fourth case.
  for (const auto& c : cases) EXPECT_EQ(json_str(c.text), c.expected) << c.text;
}

TEST(JsonNum, WritesTheShortestFormThatReadsBack) {
  struct Case {
    double value;
    const char* expected;
  } cases[] = {
      {0, "0"},           {-0.0, "0"},        {512, "512"},         {-1024, "-1024"},
      {0.1, "0.1"},       {0.451, "0.451"},   {1.0 / 3, "0.3333333333333333"},
      {2.5e-7, "2.5e-07"}, {1e21, "1e+21"},   {123456789012, "123456789012"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
  };
  // The cases cover negative zero written as 0, whole numbers without a point, %g exponent forms
  // such as 2.5e-07, and NaN and infinity written as null.
  for (const auto& c : cases) EXPECT_EQ(json_num(c.value), c.expected);
}

TEST(JsonNum, EveryWrittenNumberReadsBackExactly) {
  // A fixed seed gives the same 20000 values on each run, scaled by powers of ten from 10^-20 to
  // 10^19 so both number paths of json_num are exercised.
  std::srand(7);
  for (int i = 0; i < 20000; ++i) {
    double value = (std::rand() - RAND_MAX / 2.0) * std::pow(10.0, std::rand() % 40 - 20) / 977.0;
    std::string text = json_num(value);
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
  }
}

TEST(JsonArray, WritesNumbersInOrder) {
  const double values[] = {1, -2.5, 0.1};
  EXPECT_EQ(json_array(values), "[1,-2.5,0.1]");
  EXPECT_EQ(json_array({}), "[]");
}

TEST(JsonObject, KeepsOrderAndQuotesKeys) {
  JsonObject object;
  // Each call returns the same object, so keys land in call order with commas between them.
  object.num("dims", 3).str("name", "A\"B").raw("list", "[1,2]");
  EXPECT_EQ(object.finish(), R"({"dims":3,"name":"A\"B","list":[1,2]})");
}

TEST(EngineError, MessagesAreTheClinicianSentences) {
  EXPECT_EQ(EngineError::not_dicom().message(), "This file is not a DICOM image.");
  EXPECT_EQ(EngineError::truncated().message(),
            "This file ends early; it may be damaged or still copying.");
  EXPECT_EQ(EngineError::unsupported("JPEG images with 4 components").message(),
            "Not supported yet: JPEG images with 4 components.");
  EXPECT_EQ(EngineError::malformed("pixel data").message(), "The file is malformed: pixel data.");
  EXPECT_EQ(EngineError::empty("no slices").message(), "Nothing to work with: no slices.");
  EXPECT_EQ(EngineError::no_image().message(), "This DICOM file holds no image.");
}

TEST(Outcome, CarriesAValueOrAMessage) {
  Outcome<int> good(4), bad(EngineError::no_image());
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, 4);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "This DICOM file holds no image.");
}

TEST(RangeBounds, DependOnlyOnCountAndGrainAndCoverEverything) {
  for (std::size_t count : {1u, 7u, 100u, 1000u, 123457u}) {
    auto bounds = range_bounds(count, 16);
    EXPECT_EQ(bounds.front(), 0u);
    EXPECT_EQ(bounds.back(), count);
    // Strictly rising bounds mean no range is empty, even for count 1, whose only range is [0, 1).
    for (std::size_t r = 1; r < bounds.size(); ++r) EXPECT_LT(bounds[r - 1], bounds[r]);
    EXPECT_LE(bounds.size() - 1, 256u);
  }
}

// A floating-point sum gathered per range: its value depends on how the ranges are
// combined, so any dependence on the thread count shows.
double ranged_sum(std::size_t count) {
  auto bounds = range_bounds(count, 64);
  std::vector<double> partial(bounds.size() - 1);
  parallel_for(count, 64, [&](std::size_t begin, std::size_t end) {
    double sum = 0;
    for (std::size_t i = begin; i < end; ++i) sum += std::sin(double(i)) * 1e-3 + 1.0 / (i + 1);
    // lower_bound on begin finds this range's index, so each range writes only its own slot and
    // the partials are added in a fixed order whatever thread ran them.
    partial[std::lower_bound(bounds.begin(), bounds.end(), begin) - bounds.begin()] = sum;
  });
  return std::accumulate(partial.begin(), partial.end(), 0.0);
}

TEST(Pool, ResultsAreIdenticalForOneTwoAndSevenThreads) {
  // Stopping first makes the reference results come from the calling thread alone.
  stop_pool();
  double one = ranged_sum(1000003);
  auto mapped_one = parallel_map<double>(5000, [](std::size_t i) { return std::sqrt(double(i)); });
  for (unsigned threads : {1u, 2u, 7u}) {
    std::string error;
    ASSERT_TRUE(start_pool(threads, error)) << error;
    EXPECT_EQ(pool_threads(), threads);
    // Twenty repeats check that the order in which threads take ranges never changes the bits of
    // the sum.
    for (int repeat = 0; repeat < 20; ++repeat) EXPECT_EQ(ranged_sum(1000003), one);
    EXPECT_EQ(parallel_map<double>(5000, [](std::size_t i) { return std::sqrt(double(i)); }),
              mapped_one);
    stop_pool();
  }
}

TEST(Pool, RefusesASecondStartAndRunsNestedLoopsSerially) {
  std::string error;
  ASSERT_TRUE(start_pool(2, error));
  EXPECT_FALSE(start_pool(2, error));
  EXPECT_EQ(error, "The engine's threads are already running.");
  std::vector<int> cells(64 * 64, 0);
  // Each inner call runs serially on whichever thread handles the row, because
  // inside_parallel_work is set there, so every cell gets exactly one increment.
  parallel_chunks(64, [&](std::size_t row) {
    parallel_chunks(64, [&](std::size_t column) { cells[row * 64 + column] += 1; });
  });
  EXPECT_EQ(std::accumulate(cells.begin(), cells.end(), 0), 64 * 64);
  stop_pool();
}

TEST(Pool, ManySmallJobsInARowAllComplete) {
  std::string error;
  ASSERT_TRUE(start_pool(3, error));
  // Two thousand back-to-back jobs of five chunks exercise the job number and the active-worker
  // wait that keep a late worker from mixing two jobs.
  for (int job = 0; job < 2000; ++job) {
    std::vector<int> hits(5, 0);
    parallel_chunks(5, [&](std::size_t i) { hits[i] = job; });
    for (int hit : hits) ASSERT_EQ(hit, job);
  }
  stop_pool();
}

}  // namespace
}  // namespace vt
