// Putting answers and failure messages into the result buffer.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vt {

// Replace the result buffer with a failure message; return -1.
int fail(std::string_view message);
int fail(const EngineError& error);

// Replace the result buffer with an answer; return 0.
int ok(std::vector<uint8_t>&& bytes);
int ok_text(std::string_view text);  // JSON or other UTF-8 text
int ok_empty();
int ok_f64(std::span<const double> numbers);
int ok_f32(std::span<const float> numbers);
int ok_u32(std::span<const uint32_t> numbers);

// A grey image: header numbers (width, height[, length]) then width x height bytes.
int grey_result(std::span<const double> header, std::span<const uint8_t> pixels);

// Appends the little-endian bytes of plain numbers to an answer being built.
template <class T>
void append_numbers(std::vector<uint8_t>& out, std::span<const T> numbers) {
  auto bytes = std::as_bytes(numbers);
  auto first = reinterpret_cast<const uint8_t*>(bytes.data());
  out.insert(out.end(), first, first + bytes.size());
}

}  // namespace vt
