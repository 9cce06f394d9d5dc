// Memory, answers and lifecycle: the exports every host call relies on.
#include <cstdlib>
#include <string>

#include "base/pool.h"
#include "wasm/abi.h"
#include "wasm/answer.h"
#include "wasm/export.h"
#include "wasm/state.h"

namespace {
constexpr uint32_t kLargestBlock = 2147483640;
constexpr std::size_t kThreadReservation = 1610612736;

std::size_t block_size(uint32_t size) { return size == 0 ? 8 : (size + 7u) & ~std::size_t(7); }
}  // namespace

VT_EXPORT void* vt_alloc(uint32_t size) {
  vt::state();
  if (size > kLargestBlock) return nullptr;
  return std::aligned_alloc(8, block_size(size));
}

VT_EXPORT void vt_free(void* address, uint32_t size) {
  if (address == nullptr || size > kLargestBlock) return;
  std::free(address);
}

VT_EXPORT const uint8_t* vt_result_ptr() { return vt::state().result.data(); }

VT_EXPORT uint32_t vt_result_len() { return static_cast<uint32_t>(vt::state().result.size()); }

VT_EXPORT void vt_reset() { vt::reset_state(); }

VT_EXPORT int32_t vt_threads(int32_t count) {
  vt::state();
  if (!vt::pool_available()) return vt::fail("This engine build runs on one thread.");
  // Grow memory before any worker thread exists, so growth while they run stays rare.
  static void* volatile reservation;
  reservation = std::malloc(kThreadReservation);
  if (reservation == nullptr) std::abort();
  std::free(reservation);
  std::string error;
  if (count < 1) return vt::fail("The engine needs at least one thread.");
  if (!vt::start_pool(static_cast<unsigned>(count), error)) return vt::fail(error);
  return 0;
}

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
// The single-threaded build imports nothing but proc_exit: the host takes a fresh
// view of memory for every copy, so it needs no word when memory grows.
extern "C" void emscripten_notify_memory_growth(std::size_t) {}
#endif
