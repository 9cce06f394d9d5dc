/*
 * Writes JSON text by hand: json_str and json_num produce single values, json_array joins numbers,
 * and JsonObject appends quoted keys and their values to a string that starts as "{" and is closed
 * by finish.
 */
#include "base/json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vt {

std::string json_str(std::string_view text) {
  static const char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      out += "\\u00";
      out += hex[byte >> 4];
      out += hex[byte & 15];
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

std::string json_num(double value) {
  if (!std::isfinite(value)) return "null";
  if (value == 0) return "0";
  char buffer[40];
  // Whole values below 1e15 print with %.0f, so 123456789012 keeps all its digits instead of
  // taking an exponent form.
  if (std::fabs(value) < 1e15 && value == std::trunc(value)) {
    std::snprintf(buffer, sizeof buffer, "%.0f", value);
    return buffer;
  }
  // Tries 1 to 17 significant digits and keeps the first that strtod reads back exactly; 17
  // suffice for any double, and 0.1 stops at one digit.
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
    if (std::strtod(buffer, nullptr) == value) break;
  }
  return buffer;
}

std::string json_array(std::span<const double> values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out += ',';
    out += json_num(values[i]);
  }
  out += ']';
  return out;
}

void JsonObject::key(std::string_view name) {
  // A size above 1 means a pair already follows the opening brace, so a comma must separate the
  // new key.
  if (text_.size() > 1) text_ += ',';
  text_ += json_str(name);
  text_ += ':';
}

JsonObject& JsonObject::num(std::string_view name, double value) {
  key(name);
  text_ += json_num(value);
  return *this;
}

JsonObject& JsonObject::str(std::string_view name, std::string_view value) {
  key(name);
  text_ += json_str(value);
  return *this;
}

JsonObject& JsonObject::raw(std::string_view name, std::string_view json) {
  key(name);
  text_ += json;
  return *this;
}

// Closes the brace and moves the text out, so this is the last call on the object.
std::string JsonObject::finish() {
  text_ += '}';
  return std::move(text_);
}

}  // namespace vt
