// The DICOM exports: files read as they come, or queued and decoded in batches when
// worker threads can share the work.
#include "wasm/dicom_exports.h"

#include <span>

#include "base/json.h"
#include "base/pool.h"
#include "dicom/dicom.h"
#include "dicom/memory.h"
#include "wasm/answer.h"

namespace {

constexpr std::size_t kBatchBytes = 67108864;

bool appended(vt::EngineState& state, vt::DicomRead& read, std::string& failure) {
  if (read.image) {
    state.images.push_back(std::move(*read.image));
    return true;
  }
  if (read.error->kind == vt::EngineError::Kind::NoImage) return true;
  failure = read.error->message();
  return false;
}

// Without worker threads, queuing a file gains nothing and costs a copy of its bytes: it is
// read at once and only its voxels are kept. A file that fails is left for the queue, so
// that the build reports its failure just as for queued files.
bool read_at_once(vt::EngineState& state, std::span<const uint8_t> file) {
  vt::DicomRead read = vt::read_dicom(file, state.bin_factor, false);
  std::string failure;
  return appended(state, read, failure);
}

}  // namespace

namespace vt {

bool decode_pending(EngineState& state, std::string& failure) {
  std::vector<std::vector<uint8_t>> files = std::move(state.pending_files);
  state.pending_files = {};
  state.pending_bytes = 0;
  std::vector<DicomRead> reads(files.size());
  const uint32_t bin = state.bin_factor;
  parallel_chunks(files.size(), [&](std::size_t i) {
    reads[i] = read_dicom(files[i], bin, false);
    files[i] = {};  // the file's bytes are no longer needed once read
  });
  for (auto& read : reads)
    if (!appended(state, read, failure)) return false;
  return true;
}

}  // namespace vt

VT_EXPORT int32_t vt_dicom_header(const uint8_t* bytes, uint32_t length) {
  vt::state();
  vt::DicomRead read = vt::read_dicom(std::span(bytes, length), 0, true);
  if (!read.image) {
    vt::fail(*read.error);
    return read.error->kind == vt::EngineError::Kind::Truncated ? -2 : -1;
  }
  const vt::DicomImage& image = *read.image;
  return vt::ok_text(vt::JsonObject()
                         .str("seriesUid", image.series_uid)
                         .num("rows", image.rows)
                         .num("cols", image.columns)
                         .num("frames", image.frames)
                         .finish());
}

VT_EXPORT void vt_dicom_bin(uint32_t factor) { vt::state().bin_factor = factor; }

VT_EXPORT int32_t vt_add_dicom(const uint8_t* bytes, uint32_t length) {
  vt::EngineState& state = vt::state();
  std::string failure;
  if (length >= kBatchBytes) {
    if (!vt::decode_pending(state, failure)) return vt::fail(failure);
    vt::DicomRead read = vt::read_dicom(std::span(bytes, length), state.bin_factor, false);
    if (!appended(state, read, failure)) return vt::fail(failure);
    return vt::ok_empty();
  }
  if (state.pending_files.empty() && vt::pool_threads() == 0 && read_at_once(state, std::span(bytes, length)))
    return vt::ok_empty();
  if (!vt::memory_for(length)) return vt::fail("Not enough memory.");
  state.pending_files.emplace_back(bytes, bytes + length);
  state.pending_bytes += length;
  if (state.pending_bytes >= kBatchBytes && !vt::decode_pending(state, failure)) return vt::fail(failure);
  return vt::ok_empty();
}
