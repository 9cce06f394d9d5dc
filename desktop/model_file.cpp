// Finding the installed model file.
#include "model_file.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace vt::desktop {

namespace fs = std::filesystem;

std::string model_folder(const std::string& resource_folder) {
  return (fs::path(resource_folder) / "model").string();
}

// Collects every directory entry that ends in exactly ".onnx" and is a regular file, then returns
// the smallest path. With "b.onnx" and "a.onnx" present, it answers ".../a.onnx". The extension
// test is case-sensitive, so "x.ONNX" is skipped.
ModelFile find_model(const std::string& folder) {
  std::error_code error;
  std::vector<fs::path> models;
  fs::directory_iterator entries(folder, error);
  for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
    const fs::path& path = entries->path();
    std::error_code type_error;
    // type_error is ignored, so an entry whose type can't be read counts as not a regular file.
    if (path.extension() == ".onnx" && entries->is_regular_file(type_error)) models.push_back(path);
  }
  // A missing folder is not a listing failure: it falls through to the "no model in" text.
  if (error && error != std::errc::no_such_file_or_directory) return {{}, folder + ": " + error.message()};
  if (models.empty()) return {{}, "no model in " + folder};
  return {*std::min_element(models.begin(), models.end()), {}};
}

}  // namespace vt::desktop
