/*
 * Fills the engine's shared result buffer, which the host reads through vt_result_ptr and
 * vt_result_len. fail writes a message's bytes and returns -1; every ok form replaces the buffer
 * and returns 0. Number answers are built by append_numbers and handed to ok by move. Each call
 * replaces the previous answer, so the host must read one answer before making the next call.
 */
#include "wasm/answer.h"

#include "wasm/state.h"

namespace vt {

int fail(std::string_view message) {
  auto& result = state().result;
  result = {};  // release the previous answer first
  result.assign(message.begin(), message.end());
  return -1;
}

int fail(const EngineError& error) { return fail(error.message()); }

int ok(std::vector<uint8_t>&& bytes) {
  auto& result = state().result;
  result = {};
  result = std::move(bytes);
  return 0;
}

int ok_text(std::string_view text) { return ok(std::vector<uint8_t>(text.begin(), text.end())); }
int ok_empty() { return ok({}); }

template <class T>
static int ok_numbers(std::span<const T> numbers) {
  std::vector<uint8_t> bytes;
  append_numbers(bytes, numbers);
  return ok(std::move(bytes));
}

int ok_f64(std::span<const double> numbers) { return ok_numbers(numbers); }
int ok_f32(std::span<const float> numbers) { return ok_numbers(numbers); }
int ok_u32(std::span<const uint32_t> numbers) { return ok_numbers(numbers); }

// Example: header {512, 256} and 131072 pixels make 16 + 131072 bytes, reserved at once so the
// vector never regrows while the pixels are appended.
int grey_result(std::span<const double> header, std::span<const uint8_t> pixels) {
  std::vector<uint8_t> bytes;
  bytes.reserve(header.size() * sizeof(double) + pixels.size());
  append_numbers(bytes, header);
  bytes.insert(bytes.end(), pixels.begin(), pixels.end());
  return ok(std::move(bytes));
}

}  // namespace vt
