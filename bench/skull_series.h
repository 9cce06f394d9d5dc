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

#include "wasm/tests/build_from_folder.h"

namespace bench_data {

inline std::string skull_series_folder() {
  const char* root = std::getenv("VELTRANE_TESTDATA");
  return std::string(root ? root : VT_DEFAULT_TESTDATA) + "/dicom/ct-skull-phantom-1mm";
}

// Builds the skull series' volume.
inline bool build_skull_volume() { return vt::testing::build_volume_from(skull_series_folder()); }

}  // namespace bench_data
