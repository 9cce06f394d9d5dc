// One DICOM file decoded: the attributes the planning needs and calibrated pixels.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vt {

// The attributes taken from one item of a functional groups sequence.
struct FrameGroups {
  std::optional<std::array<double, 3>> position;
  std::optional<std::array<double, 6>> orientation;
  std::optional<std::array<double, 2>> pixel_spacing;
  std::optional<double> slope, intercept;
};

struct DicomImage {
  std::optional<std::array<double, 3>> position;
  std::optional<std::array<double, 6>> orientation;  // row cosines, then column cosines
  std::optional<std::array<double, 2>> window;       // centre, width
  std::optional<FrameGroups> shared_groups;
  std::array<double, 2> pixel_spacing{0, 0};         // row spacing, column spacing
  double slice_thickness = 0, slice_spacing = 0;
  uint32_t bin_x = 1, bin_y = 1;
  std::vector<double> frame_offsets;
  std::vector<FrameGroups> frame_groups;
  std::string series_uid, modality, study_date, patient_name;
  std::vector<int16_t> voxels;                       // frames x rows x columns
  uint32_t rows = 0, columns = 0, frames = 1;
};

}  // namespace vt
