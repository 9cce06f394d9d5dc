// load_volume: every DICOM image among the paths given, queued into the engine and built.
#include "tools/volume_input.h"

#include <cstdio>
#include <iostream>
#include <string_view>

#include "wasm/abi.h"
#include "wasm/dicom_exports.h"
#include "wasm/state.h"
#include "wasm/volume_exports.h"

namespace vt::tool {

namespace {

// A whole file read straight into an engine input block, given back when done.
class FileBlock {
 public:
  explicit FileBlock(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) usage_error("cannot read " + path);
    std::fseek(file, 0, SEEK_END);
    long length = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    if (length < 0 || length > 2147483640L) usage_error("cannot read " + path);
    size_ = uint32_t(length);
    data_ = static_cast<uint8_t*>(vt_alloc(size_));
    if (data_ == nullptr) usage_error("Not enough memory to open " + path);
    bool read = std::fread(data_, 1, size_, file) == size_;
    std::fclose(file);
    if (!read) usage_error("cannot read " + path);
  }
  ~FileBlock() { vt_free(data_, size_); }
  FileBlock(const FileBlock&) = delete;
  FileBlock& operator=(const FileBlock&) = delete;
  const uint8_t* data() const { return data_; }
  uint32_t size() const { return size_; }

 private:
  uint8_t* data_ = nullptr;
  uint32_t size_ = 0;
};

// A file whose header, read whole, never reaches an image size (a DICOMDIR, a report) or
// that is no DICOM file at all (a licence text) holds no image to build from. Other header
// failures are left for the build to report.
bool holds_image(const FileBlock& file) {
  int32_t code = vt_dicom_header(file.data(), file.size());
  if (code == -2) return false;
  return code == 0 || answer(code).text() != "This file is not a DICOM image.";
}

}  // namespace

VolumeInput load_volume(const std::vector<std::string>& paths, unsigned bin_factor) {
  VolumeInput input;
  vt_reset();
  vt_dicom_bin(bin_factor);
  for (const auto& path : expand_paths(paths)) {
    FileBlock file(path);
    if (!holds_image(file)) {
      ++input.skipped;
      continue;
    }
    ++input.files;
    int32_t code = vt_add_dicom(file.data(), file.size());
    if (code != 0) {
      input.answer = answer(code);
      return input;
    }
  }
  input.answer = answer(vt_build_volume());
  return input;
}

VolumeInput load_volume_for(const Args& args, const std::string& command, unsigned bin_factor) {
  if (args.positional().empty()) usage_error(command + " needs DICOM files or folders");
  VolumeInput input = load_volume(args.positional(), bin_factor);
  if (input.skipped > 0)
    std::cerr << "Passed over " << input.skipped << " files that are not DICOM images.\n";
  return input;
}

std::optional<int> load_volume_or_report(const Args& args, const std::string& command) {
  VolumeInput input = load_volume_for(args, command);
  if (input.answer.code != 0) return report_failure(input.answer);
  return std::nullopt;
}

void install_labels(const std::string& path) {
  auto labels = read_file(path);
  if (labels.size() != state().volume->voxel_count())
    usage_error("the label map must hold one byte per voxel of the volume (" +
                std::to_string(state().volume->voxel_count()) + ")");
  state().ai_label_map = std::move(labels);
  state().label_map_from_cloud = false;
}

}  // namespace vt::tool
