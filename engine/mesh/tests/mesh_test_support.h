// Helpers shared by the mesh tests: bytes from text or files, the test data folder.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vt::testing {

inline std::vector<uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

inline std::vector<uint8_t> file_bytes(const std::filesystem::path& path) {
  std::ifstream stream(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(stream), {}};
}

inline std::filesystem::path mesh_data() {
  const char* folder = std::getenv("VELTRANE_TESTDATA");
  return std::filesystem::path(folder ? folder : VT_DEFAULT_TESTDATA) / "meshes";
}

}  // namespace vt::testing
