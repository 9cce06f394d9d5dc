// The AI segmentation model installed beside the application, handed to the page on request.
#pragma once

#include <string>

namespace vt::desktop {

// The model file found, or the failure text the page receives.
struct ModelFile {
  std::string path;
  std::string error;  // empty when found
};

// The folder holding the model: "model" in the resource folder.
std::string model_folder(const std::string& resource_folder);

// The first file (in name order) whose extension is exactly "onnx" in `folder`.
// Failures: "no model in {folder}", or "{folder}: {reason}" when listing fails.
ModelFile find_model(const std::string& folder);

}  // namespace vt::desktop
