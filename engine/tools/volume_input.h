// Building the engine's volume from DICOM files named on the command line.
#pragma once

#include <string>
#include <vector>

#include "tools/command.h"

namespace vt::tool {

struct VolumeInput {
  Answer answer;           // vt_build_volume's answer (JSON description) or the failure
  std::size_t files = 0;   // files queued
  std::size_t skipped = 0; // files passed over: not DICOM images (a DICOMDIR, a licence text)
};

// Resets the engine, sets the bin factor, queues every DICOM image among the paths
// (folders searched recursively) and builds the volume.
VolumeInput load_volume(const std::vector<std::string>& paths, unsigned bin_factor);

}  // namespace vt::tool
