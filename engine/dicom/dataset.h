// Walking a data set: the attributes the reader keeps, and where the pixel data is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/error.h"
#include "dicom/dicom.h"
#include "dicom/reader.h"

namespace vt {

constexpr unsigned kMaxNesting = 16;

// Everything read from the data set before Pixel Data. `image` receives the
// attributes that DicomImage keeps; the rest decides how pixels are decoded.
struct DataSet {
  DicomImage image;
  uint16_t rows = 0, columns = 0;
  uint16_t samples_per_pixel = 1;
  uint16_t bits_allocated = 16, bits_stored = 0;
  uint16_t planar_configuration = 0, pixel_representation = 0;
  std::string photometric;
  std::optional<double> window_centre, window_width;
  double slope = 1, intercept = 0;
  bool has_frame_groups = false;  // a Per-frame Functional Groups Sequence was present

  bool has_pixel_data = false;
  bool pixel_data_ow = false;
  Element pixel_data;
};

// Reads data set elements from the reader's position until Pixel Data, the end, or,
// in header-only mode, until Rows and Columns are known (see the module header).
// Returns nothing when the walk succeeded.
std::optional<EngineError> walk_data_set(Reader& reader, bool header_only, DataSet& data_set);

// Moves the reader past the value of an element of undefined length, walking its
// items; reports Truncated or "sequences nested too deeply".
std::optional<EngineError> skip_undefined(Reader& reader, const Element& element);

// Parses a functional groups sequence into one FrameGroups per item; more than
// `max_items` items is refused.
std::optional<EngineError> read_functional_groups(Reader& reader, const Element& sequence,
                                                  std::size_t max_items, std::vector<FrameGroups>& items);

}  // namespace vt
