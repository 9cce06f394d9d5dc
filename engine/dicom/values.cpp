/*
 * Turns raw attribute bytes into numbers and text. Decimal strings are split at backslashes, and
 * each part is trimmed and parsed with strtod. Texts lose trailing spaces and NULs, have invalid
 * UTF-8 replaced, and are then trimmed. 16-bit values are read in the reader's byte order. The
 * helpers in the unnamed namespace exist only to feed decimal_values and text_value.
 */
#include "dicom/values.h"

#include <cmath>
#include <cstdlib>

namespace vt {

namespace {

bool is_space(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string trimmed(std::string_view text) {
  std::size_t first = 0, last = text.size();
  while (first < last && is_space(uint8_t(text[first]))) ++first;
  while (last > first && is_space(uint8_t(text[last - 1]))) --last;
  return std::string(text.substr(first, last - first));
}

std::optional<double> parse_number(const std::string& part) {
  if (part.empty()) return std::nullopt;
  char* end = nullptr;
  double number = std::strtod(part.c_str(), &end);
  if (end != part.c_str() + part.size() || !std::isfinite(number)) return std::nullopt;
  return number;
}

// Length of the valid UTF-8 sequence starting at text[i], or 0 when it is not valid.
std::size_t utf8_sequence(std::string_view text, std::size_t i) {
  uint8_t lead = uint8_t(text[i]);
  if (lead < 0x80) return 1;
  std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
  if (length == 0 || i + length > text.size()) return 0;
  uint8_t second = uint8_t(text[i + 1]);
  uint8_t low = 0x80, high = 0xBF;
  if (lead == 0xE0) low = 0xA0;
  if (lead == 0xED) high = 0x9F;
  if (lead == 0xF0) low = 0x90;
  if (lead == 0xF4) high = 0x8F;
  if (second < low || second > high) return 0;
  for (std::size_t k = 2; k < length; ++k)
    if ((uint8_t(text[i + k]) & 0xC0) != 0x80) return 0;
  return length;
}

std::string valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = utf8_sequence(text, i);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(text.substr(i, length));
      i += length;
    }
  }
  return out;
}

}  // namespace

std::vector<double> decimal_values(std::span<const uint8_t> value) {
  std::string_view text(reinterpret_cast<const char*>(value.data()), value.size());
  std::vector<double> numbers;
  for (;;) {
    std::size_t split = text.find('\\');
    if (auto number = parse_number(trimmed(text.substr(0, split)))) numbers.push_back(*number);
    if (split == std::string_view::npos) break;
    text.remove_prefix(split + 1);
  }
  return numbers;
}

std::string text_value(std::span<const uint8_t> value) {
  std::string_view text(reinterpret_cast<const char*>(value.data()), value.size());
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
  return trimmed(valid_utf8(text));
}

uint16_t u16_value(const Reader& reader, const Element& element) {
  return element.length < 2 ? 0 : reader.u16(element.value);
}

}  // namespace vt
