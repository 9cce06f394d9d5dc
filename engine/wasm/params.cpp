/*
 * Reads a number array passed by the host, in order, through one cursor. Each read checks its
 * numbers before moving the cursor, so a refused read leaves the position where it was. A null
 * array reads as empty, so every read on it is refused.
 */
#include "wasm/params.h"

#include <cmath>
#include <cstdint>

namespace vt {

namespace {
bool all_finite(std::span<const double> numbers) {
  for (double n : numbers)
    if (!std::isfinite(n)) return false;
  return true;
}
}  // namespace

Params::Params(const double* numbers, std::size_t count)
    : numbers_(numbers, numbers ? count : 0) {}

std::optional<std::span<const double>> Params::take(std::size_t n) {
  if (n > remaining()) return std::nullopt;
  auto view = numbers_.subspan(position_, n);
  if (!all_finite(view)) return std::nullopt;
  position_ += n;
  return view;
}

std::optional<std::array<double, 3>> Params::v3() {
  auto view = take(3);
  if (!view) return std::nullopt;
  return std::array<double, 3>{(*view)[0], (*view)[1], (*view)[2]};
}

std::optional<std::size_t> Params::count(std::size_t per) {
  if (remaining() == 0) return std::nullopt;
  double number = numbers_[position_];
  if (!std::isfinite(number) || number < 0 || number != std::floor(number) || number > UINT32_MAX)
    return std::nullopt;
  auto value = static_cast<std::size_t>(number);
  std::size_t unread = remaining() - 1;
  // Dividing instead of multiplying avoids overflow: with 10 numbers unread and per 3, a count of
  // 3 passes and a count of 4 is refused.
  if (per > 0 && value > unread / per) return std::nullopt;
  ++position_;
  return value;
}

}  // namespace vt
