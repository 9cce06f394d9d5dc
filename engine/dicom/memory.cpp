#include "dicom/memory.h"

#include <cstdlib>

namespace vt {

namespace {
// Far above any scan the planning can hold; refusing here keeps sizes that cannot
// be meant from reaching the allocator at all.
constexpr std::size_t kLargestBuffer = std::size_t(3) << 30;
}  // namespace

bool memory_for(std::size_t bytes) {
  if (bytes > kLargestBuffer) return false;
  void* probe = std::malloc(bytes == 0 ? 1 : bytes);
  if (probe == nullptr) return false;
  std::free(probe);
  return true;
}

}  // namespace vt
