// Building the engine's volume from DICOM files named on the command line.
#pragma once

#include <optional>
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

// load_volume on the command's positional paths (a usage error when there are none), saying
// on stderr how many files were passed over.
VolumeInput load_volume_for(const Args& args, const std::string& command, unsigned bin_factor = 0);

// load_volume_for, then the exit code of a failed build (reported on stderr), or nothing.
std::optional<int> load_volume_or_report(const Args& args, const std::string& command);

// Installs the file as the engine's AI label map (one byte per voxel of the volume built, x
// fastest); a usage error when its size does not fit the volume.
void install_labels(const std::string& path);

}  // namespace vt::tool
