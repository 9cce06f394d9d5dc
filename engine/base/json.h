// Writing the engine's JSON answers: quoted strings and shortest round-trip numbers.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vt {

// Quotes text, escaping only '"', '\\' and characters below U+0020 (as \u00XX).
std::string json_str(std::string_view text);

// The shortest decimal form that reads back to the same double; whole numbers
// have no decimal point. NaN and infinities, which JSON cannot carry, become null.
std::string json_num(double value);

// A JSON array of numbers: [1,2.5,3].
std::string json_array(std::span<const double> values);

// Appends pieces of a JSON object in order: {"a":1,"b":"x"}.
class JsonObject {
 public:
  JsonObject& num(std::string_view key, double value);
  JsonObject& str(std::string_view key, std::string_view value);
  JsonObject& raw(std::string_view key, std::string_view json);  // an already written value
  std::string finish();

 private:
  void key(std::string_view name);
  std::string text_ = "{";
};

}  // namespace vt
