// The DICOM reader: one DICOM file (a CT slice, or a multi-frame object holding a
// whole scan) turned into the attributes the planning needs and calibrated pixels.
//
// read_dicom(bytes, bin factor, header only) reads a file:
//  - the file must hold "DICM" at byte 128; the file meta group gives the transfer
//    syntax (implicit or explicit VR, little or big endian, deflated data set; native,
//    RLE, deflated-frame, JPEG, JPEG-LS or JPEG 2000 pixel data);
//  - the data set is walked up to Pixel Data, keeping the attributes of DicomImage and
//    the shared and per-frame functional groups;
//  - every stored sample is masked to Bits Stored, sign-extended, rescaled (halves
//    rounded away from zero, clamped to 16 bits); colour becomes luminance; each frame
//    is reduced in plane by the bin factor (block means rounded half up) as soon as it
//    is decoded;
//  - MONOCHROME1 samples are turned upside down within their stored bit range before
//    rescaling, so every file of a series maps a stored value to the same result;
//  - in header-only mode the walk stops as soon as Rows and Columns are known.
// Failures are EngineError values whose messages are shown to the clinician as they are.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <span>
#include <vector>

#include "base/error.h"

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

// A file read: the image, or the typed reason it could not be read.
struct DicomRead {
  std::optional<DicomImage> image;
  std::optional<EngineError> error;  // set exactly when there is no image
};

// Reads one file. In header-only mode the image carries the attributes read before
// Columns, with the unreduced Rows and Columns, and no voxels.
DicomRead read_dicom(std::span<const uint8_t> bytes, uint32_t bin_factor, bool header_only);

}  // namespace vt
