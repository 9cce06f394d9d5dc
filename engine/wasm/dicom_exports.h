// The DICOM exports: a file's header, the bin factor, and queuing files for decoding.
#pragma once

#include <string>

#include "wasm/export.h"
#include "wasm/state.h"

// The header JSON {"seriesUid","rows","cols","frames"} of a file or a prefix of it;
// -2 when the prefix ends before Rows and Columns are known.
VT_EXPORT int32_t vt_dicom_header(const uint8_t* bytes, uint32_t length);

// The in-plane and slice reduction for the files decoded afterwards (0 and 1: none).
VT_EXPORT void vt_dicom_bin(uint32_t factor);

// Queues one file; pending files are decoded together once they reach 64 MiB, a file
// of 64 MiB or more is decoded at once. A failure may concern a file queued earlier.
VT_EXPORT int32_t vt_add_dicom(const uint8_t* bytes, uint32_t length);

namespace vt {

// Decodes all pending files on the pool and appends their images in the order the
// files were given. Files without an image are skipped; the first other failure
// stops the appending and gives its message.
bool decode_pending(EngineState& state, std::string& failure);

}  // namespace vt
