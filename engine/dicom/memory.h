// Whether a large buffer can be had before the reader commits to it: engine memory is
// 32-bit, and a failed allocation inside a container would stop the engine.
#pragma once

#include <cstddef>

namespace vt {

// True when `bytes` can be allocated now (tried and given back at once).
bool memory_for(std::size_t bytes);

}  // namespace vt
