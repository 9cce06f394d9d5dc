// Attribute values as the reader takes them: decimal strings, texts and 16-bit numbers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dicom/reader.h"

namespace vt {

// The numbers of a decimal string split at '\': each part trimmed and parsed; parts
// that do not parse or are not finite are dropped.
std::vector<double> decimal_values(std::span<const uint8_t> value);

// The first n numbers of a decimal string, or nothing when it holds fewer.
template <std::size_t N>
std::optional<std::array<double, N>> leading_values(std::span<const uint8_t> value) {
  auto numbers = decimal_values(value);
  if (numbers.size() < N) return std::nullopt;
  std::array<double, N> kept;
  for (std::size_t i = 0; i < N; ++i) kept[i] = numbers[i];
  return kept;
}

// The first number of a decimal string, or nothing.
inline std::optional<double> first_value(std::span<const uint8_t> value) {
  auto first = leading_values<1>(value);
  return first ? std::optional<double>((*first)[0]) : std::nullopt;
}

// A text value without trailing spaces and NULs, decoded as UTF-8 (invalid sequences
// become U+FFFD), trimmed of white space.
std::string text_value(std::span<const uint8_t> value);

// A 16-bit value in the reader's byte order; 0 when shorter than 2 bytes.
uint16_t u16_value(const Reader& reader, const Element& element);

}  // namespace vt
