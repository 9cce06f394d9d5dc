// Raw DEFLATE decompression (RFC 1951, no zlib or gzip wrapper), for deflated data
// sets and deflated image frames. The engine's own decoder: it needs no library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vt {

enum class InflateStatus {
  Done,          // the final block ended; bytes after it are ignored
  InputEnded,    // the input stopped inside the stream; `out` holds what was decoded
  Damaged,       // the stream breaks the format
  LimitReached,  // `out` holds `limit` bytes and the stream went on
  NoMemory,      // the output could not grow
};

// Decompresses `in` into `out` (replacing its content), growing it in steps of at
// least 65536 bytes, up to `limit` bytes. Costs one pass over the output.
InflateStatus inflate_raw(std::span<const uint8_t> in, std::vector<uint8_t>& out, std::size_t limit);

}  // namespace vt
