// For tests and benchmarks: builds the engine's volume from a folder of DICOM files through
// the exports, as the page does. Files that are not images (a DICOMDIR, a licence) are passed over.
#pragma once

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "wasm/abi.h"
#include "wasm/dicom_exports.h"
#include "wasm/volume_exports.h"

namespace vt::testing {

// Resets the engine, queues the folder's images in name order and builds; whether it was built.
inline bool build_volume_from(const std::string& folder) {
  vt_reset();
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (const auto& path : files) {
    std::ifstream stream(path, std::ios::binary);
    std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(stream), {});
    const auto size = uint32_t(bytes.size());
    auto* block = static_cast<uint8_t*>(vt_alloc(size));
    if (size) std::memcpy(block, bytes.data(), size);
    if (vt_dicom_header(block, size) == 0) vt_add_dicom(block, size);
    vt_free(block, size);
  }
  return vt_build_volume() == 0;
}

}  // namespace vt::testing
