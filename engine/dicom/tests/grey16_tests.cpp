// The fast 16-bit grey conversion must give, for every stored value, what the general
// per-sample conversion gives, and must decline the formats it does not cover.
#include <gtest/gtest.h>

#include <vector>

#include "dicom/grey16.h"

namespace vt {
namespace {

// One stored-pixel format: rescale slope and intercept, bits stored, signedness, and whether the
// grey scale is inverted.
struct Format {
  const char* name;
  double slope, intercept;
  unsigned bits_stored;
  bool is_signed, inverted;
};

// Every 16-bit value once, little endian, so value v sits at bytes 2v and 2v + 1.
std::vector<uint8_t> every_16_bit_value() {
  std::vector<uint8_t> bytes;
  for (uint32_t v = 0; v < 65536; ++v) {
    bytes.push_back(uint8_t(v));
    bytes.push_back(uint8_t(v >> 8));
  }
  return bytes;
}

TEST(Grey16, EveryStoredValueConvertsAsTheGeneralPath) {
  // The cases cover masking above bits stored, inversion, intercepts that push results past the
  // 16-bit range and must clamp, and intercepts of magnitude 2^30, the largest the fast path
  // takes.
  const Format formats[] = {
      {"unsigned 16 bits, CT intercept", 1, -1024, 16, false, false},
      {"signed 16 bits", 1, 0, 16, true, false},
      {"signed 12 bits, bits above masked", 1, -1000, 12, true, false},
      {"unsigned 12 bits, inverted", 1, 0, 12, false, true},
      {"signed 16 bits, inverted", 1, 5, 16, true, true},
      {"unsigned, intercept clamps high", 1, 40000, 16, false, false},
      {"signed, intercept clamps low", 1, -40000, 16, true, false},
      {"largest intercept taken", 1, 1073741824, 16, true, false},
      {"smallest intercept taken", 1, -1073741824, 16, false, false},
  };
  const std::vector<uint8_t> bytes = every_16_bit_value();
  std::vector<int16_t> fast(65536);
  for (const Format& f : formats) {
    SCOPED_TRACE(f.name);
    // Bits allocated is 16 throughout. px.value is the general per-sample conversion that the fast
    // path must match exactly, value by value.
    Px px = Px::make(f.slope, f.intercept, f.bits_stored, 16, f.is_signed, f.inverted);
    ASSERT_TRUE(convert_grey16_le(px, bytes.data(), fast.size(), fast.data()));
    for (uint32_t v = 0; v < 65536; ++v) ASSERT_EQ(fast[v], px.value(v)) << "stored " << v;
  }
}

TEST(Grey16, DeclinesFormatsNeedingTheGeneralPath) {
  const Format formats[] = {
      {"slope other than 1", 2, 0, 16, false, false},
      {"fractional intercept", 1, 0.5, 16, false, false},
      {"intercept beyond 2^30", 1, 1073741825, 16, false, false},
      {"intercept below -2^30", 1, -1073741825, 16, true, false},
  };
  const std::vector<uint8_t> bytes = every_16_bit_value();
  // The output is filled with 7, so the check after each call shows that a declined conversion
  // writes nothing.
  std::vector<int16_t> out(4, 7);
  for (const Format& f : formats) {
    SCOPED_TRACE(f.name);
    Px px = Px::make(f.slope, f.intercept, f.bits_stored, 16, f.is_signed, f.inverted);
    EXPECT_FALSE(convert_grey16_le(px, bytes.data(), out.size(), out.data()));
    EXPECT_EQ(out, std::vector<int16_t>(4, 7));
  }
}

}  // namespace
}  // namespace vt
