// Plain-text helpers of the mesh readers: UTF-8 check, words and numbers.
#include <cstdlib>
#include <cstring>

#include "mesh/readers.h"

namespace vt::mesh_reading {

// Only well-formed UTF-8 passes. A lead byte fixes the sequence length, each following byte must
// match 10xxxxxx, and the decoded value must not be overlong, a surrogate or above U+10FFFF. For
// C0 80 the code is 0, below the 0x80 minimum for two bytes, so it fails.
bool is_utf8(std::span<const uint8_t> bytes) {
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    const uint8_t lead = bytes[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length;
    uint32_t code;
    if ((lead & 0xE0) == 0xC0) {
      length = 2, code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, code = lead & 0x07;
    } else {
      // Stray continuation bytes (10xxxxxx) and bytes 0xF8 to 0xFF end up here.
      return false;
    }
    // A sequence cut off by the end of the input fails here instead of being read past the end.
    if (n - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((bytes[i + k] & 0xC0) != 0x80) return false;
      code = (code << 6) | (bytes[i + k] & 0x3F);
    }
    // Indexed by sequence length, this holds the smallest value each length may encode.
    static constexpr uint32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

// The result is a view over the same bytes, valid only while they are.
std::string_view as_text(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Skips leading whitespace and returns the next run of non-space characters. Once the text is used
// up, it returns an empty view.
std::string_view Words::next() {
  while (position_ < text_.size() && is_space(text_[position_])) ++position_;
  const std::size_t start = position_;
  while (position_ < text_.size() && !is_space(text_[position_])) ++position_;
  return text_.substr(start, position_ - start);
}

// Also consumes trailing whitespace, so done() is true when only spaces remain after the last
// word.
bool Words::done() {
  while (position_ < text_.size() && is_space(text_[position_])) ++position_;
  return position_ == text_.size();
}

std::optional<double> parse_number(std::string_view word) {
  // Numbers in mesh files are short; a longer word is not one we read.
  char buffer[128];
  if (word.empty() || word.size() >= sizeof buffer) return std::nullopt;
  const char first = word[0];
  // Leading whitespace, which strtod would skip, fails this check, as do words like "x". "nan" and
  // "inf" pass and come back as NaN or infinity.
  if (!(first == '-' || first == '+' || first == '.' || (first >= '0' && first <= '9') || first == 'n' ||
        first == 'N' || first == 'i' || first == 'I'))
    return std::nullopt;
  std::memcpy(buffer, word.data(), word.size());
  buffer[word.size()] = '\0';
  char* end = nullptr;
  const double value = std::strtod(buffer, &end);
  // The whole word must be consumed: "3.1+e2" stops at '+' and is refused.
  if (end != buffer + word.size()) return std::nullopt;
  return value;
}

}  // namespace vt::mesh_reading
