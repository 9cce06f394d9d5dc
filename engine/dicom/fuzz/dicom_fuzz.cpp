// Fuzz target of the DICOM reader and volume assembly through their exports: the header
// of the input and of a prefix of it, then building a volume from it alone and at half
// resolution, and asking the built volume for its byte form and histogram.
#include <cstddef>
#include <cstdint>

#include "wasm/abi.h"
#include "wasm/dicom_exports.h"
#include "wasm/volume_exports.h"

namespace {

void build_and_query() {
  if (vt_build_volume() != 0) return;
  vt_histogram();
  vt_volume_u8(-1000, 1000, 1);
  vt_volume_u8(0, 0, 3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vt_reset();
  auto length = static_cast<uint32_t>(size);
  vt_dicom_header(data, length);
  vt_dicom_header(data, length / 2);
  vt_add_dicom(data, length);
  build_and_query();
  vt_reset();
  vt_dicom_bin(2);
  vt_add_dicom(data, length);
  build_and_query();
  vt_reset();
  return 0;
}
