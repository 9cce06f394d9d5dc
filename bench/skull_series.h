// The benchmarks' real CT series (dicom/ct-skull-phantom-1mm of the test data), built once
// into the engine's volume through the DICOM exports.
#pragma once

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "wasm/abi.h"
#include "wasm/dicom_exports.h"
#include "wasm/volume_exports.h"

namespace bench_data {

inline std::string skull_series_folder() {
  const char* root = std::getenv("VELTRANE_TESTDATA");
  return std::string(root ? root : VT_DEFAULT_TESTDATA) + "/dicom/ct-skull-phantom-1mm";
}

// Resets the engine and builds a volume from the DICOM images of a folder (files that are not
// images, such as a DICOMDIR or a licence, are passed over); whether it was built.
inline bool build_volume_from(const std::string& folder) {
  vt_reset();
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    std::ifstream stream(entry.path(), std::ios::binary);
    std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(stream), {});
    const auto size = uint32_t(bytes.size());
    auto* block = static_cast<uint8_t*>(vt_alloc(size));
    std::memcpy(block, bytes.data(), size);
    if (vt_dicom_header(block, size) == 0) vt_add_dicom(block, size);
    vt_free(block, size);
  }
  return vt_build_volume() == 0;
}

// Builds the skull series' volume.
inline bool build_skull_volume() { return build_volume_from(skull_series_folder()); }

}  // namespace bench_data
