// Reading a parameter record: a little-endian f64 array passed by the host.
// Every read refuses non-finite numbers; a refused read makes the export fail
// with its own "malformed" message.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>

namespace vt {

class Params {
 public:
  Params(const double* numbers, std::size_t count);

  // The next 3 numbers as a vector.
  std::optional<std::array<double, 3>> v3();
  // A view of the next n numbers.
  std::optional<std::span<const double>> take(std::size_t n);
  // The next number as an unsigned count, refused unless whole, not negative and
  // count x per fits in the numbers still unread after it (per 0: no such limit).
  std::optional<std::size_t> count(std::size_t per);

  std::size_t remaining() const { return numbers_.size() - position_; }

 private:
  std::span<const double> numbers_;
  std::size_t position_ = 0;
};

}  // namespace vt
