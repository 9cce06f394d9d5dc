// The data set walk: element by element up to Pixel Data, keeping the tags the
// planning needs and jumping over everything else.
#include <algorithm>
#include <cstdint>

#include "dicom/dataset.h"
#include "dicom/values.h"

namespace vt {

namespace {

constexpr uint32_t kColumns = tag(0x0028, 0x0011);
constexpr uint32_t kSharedGroups = tag(0x5200, 0x9229);
constexpr uint32_t kPerFrameGroups = tag(0x5200, 0x9230);

// A missing, unparsable or below-1 Number of Frames gives 1, a value at or above 4294967295 is
// clamped to that, and fractions are truncated, e.g. "2.7" gives 2.
uint32_t frame_count(std::span<const uint8_t> value) {
  auto first = first_value(value);
  if (!first || *first < 1) return 1;
  return *first >= 4294967295.0 ? 4294967295u : uint32_t(*first);
}

// Component separators become spaces and the result is trimmed again, so the trailing empty
// components of "A^B^^" leave "A B".
std::string patient_name(std::span<const uint8_t> value) {
  std::string name = text_value(value);
  std::replace(name.begin(), name.end(), '^', ' ');
  return text_value(std::span(reinterpret_cast<const uint8_t*>(name.data()), name.size()));
}

// Takes one top-level element's value when its tag is one the reader keeps.
void keep_attribute(const Reader& reader, const Element& element, DataSet& data_set) {
  // The caller has already checked that the length fits in the remaining bytes, so this subspan
  // stays inside the data.
  auto value = reader.data().subspan(element.value, element.length);
  DicomImage& image = data_set.image;
  switch (element.tag) {
    // Each case keeps one top-level attribute; a tag not listed here is read past unkept.
    case tag(0x0008, 0x0020): image.study_date = text_value(value); break;
    case tag(0x0008, 0x0060): image.modality = text_value(value); break;
    case tag(0x0010, 0x0010): image.patient_name = patient_name(value); break;
    case tag(0x0018, 0x0050): image.slice_thickness = first_value(value).value_or(0); break;
    case tag(0x0018, 0x0088): image.slice_spacing = first_value(value).value_or(0); break;
    case tag(0x0020, 0x000E): image.series_uid = text_value(value); break;
    case tag(0x0020, 0x0032): image.position = leading_values<3>(value); break;
    case tag(0x0020, 0x0037): image.orientation = leading_values<6>(value); break;
    case tag(0x0028, 0x0002): data_set.samples_per_pixel = u16_value(reader, element); break;
    case tag(0x0028, 0x0004): data_set.photometric = text_value(value); break;
    case tag(0x0028, 0x0006): data_set.planar_configuration = u16_value(reader, element); break;
    case tag(0x0028, 0x0008): image.frames = frame_count(value); break;
    case tag(0x0028, 0x0010): data_set.rows = u16_value(reader, element); break;
    case kColumns: data_set.columns = u16_value(reader, element); break;
    // Fewer than two spacing numbers give {0, 0}.
    case tag(0x0028, 0x0030): image.pixel_spacing = leading_values<2>(value).value_or(std::array<double, 2>{0, 0}); break;
    case tag(0x0028, 0x0100): data_set.bits_allocated = u16_value(reader, element); break;
    case tag(0x0028, 0x0101): data_set.bits_stored = u16_value(reader, element); break;
    case tag(0x0028, 0x0103): data_set.pixel_representation = u16_value(reader, element); break;
    case tag(0x0028, 0x1050): data_set.window_centre = first_value(value); break;
    case tag(0x0028, 0x1051): data_set.window_width = first_value(value); break;
    // Intercept 0 and slope 1 when absent, so a missing rescale leaves the stored values
    // unchanged.
    case tag(0x0028, 0x1052): data_set.intercept = first_value(value).value_or(0); break;
    case tag(0x0028, 0x1053): data_set.slope = first_value(value).value_or(1); break;
    case tag(0x3004, 0x000C): image.frame_offsets = decimal_values(value); break;
    default: break;
  }
}

// Per-frame items are capped at the frame count read so far; Number of Frames (0028,0008) comes
// earlier in tag order. Shared groups are unbounded, but only their first item is kept.
std::optional<EngineError> read_groups(Reader& reader, const Element& element, DataSet& data_set) {
  std::vector<FrameGroups> items;
  std::size_t max_items = element.tag == kSharedGroups ? SIZE_MAX : data_set.image.frames;
  if (auto error = read_functional_groups(reader, element, max_items, items)) return error;
  if (element.tag == kSharedGroups) {
    if (!items.empty()) data_set.image.shared_groups = items.front();
  } else {
    data_set.image.frame_groups = std::move(items);
    data_set.has_frame_groups = true;
  }
  return std::nullopt;
}

}  // namespace

std::optional<EngineError> walk_data_set(Reader& reader, bool header_only, DataSet& data_set) {
  // Eight bytes is the smallest element header, so fewer trailing bytes end the walk.
  while (reader.remaining() >= 8) {
    auto element = reader.header();
    if (!element) return EngineError::truncated();
    if (element->tag == kPixelData) {
      // Reaching Pixel Data in a header-only walk means Columns was never seen.
      if (header_only) return EngineError::malformed("no image size");
      data_set.has_pixel_data = true;
      data_set.pixel_data_ow = element->has_vr("OW");
      // The walk stops at the header, leaving the reader at the start of the pixel value for the
      // caller.
      data_set.pixel_data = *element;
      return std::nullopt;
    }
    // The functional groups are read item by item, so they are handled before the generic
    // undefined-length skip.
    if (element->tag == kSharedGroups || element->tag == kPerFrameGroups) {
      if (auto error = read_groups(reader, *element, data_set)) return error;
      continue;
    }
    if (element->undefined_length()) {
      if (auto error = skip_undefined(reader, *element)) return error;
      continue;
    }
    // Checked before keep_attribute, whose subspan relies on it.
    if (element->length > reader.remaining()) return EngineError::truncated();
    // A sequence of defined length is jumped over unread.
    if (!element->has_vr("SQ")) keep_attribute(reader, *element, data_set);
    reader.seek(element->value + element->length);
    // The header-only walk stops right after Columns; Rows (0028,0010) comes before it in tag
    // order, so both are known, and a zero in either is malformed.
    if (header_only && element->tag == kColumns) {
      if (data_set.rows == 0 || data_set.columns == 0) return EngineError::malformed("no image size");
      return std::nullopt;
    }
  }
  // A header-only walk that runs out before Columns is a cut file. A full walk returns no error
  // and leaves has_pixel_data false for the caller to judge.
  if (header_only) return EngineError::truncated();
  return std::nullopt;
}

// Counts the open undefined-length containers: each item or sequence delimiter closes one, each
// nested undefined-length element opens one, and defined-length elements are jumped over. When the
// outer element closes, the outer reader moves to the end of it.
std::optional<EngineError> skip_undefined(Reader& reader, const Element& element) {
  // The items of an unknown-VR element of undefined length are always implicit VR.
  Reader inside(reader.data(), reader.big_endian(), reader.explicit_vr() && !element.has_vr("UN"));
  inside.seek(reader.position());
  unsigned open = 1;
  while (open > 0) {
    auto header = inside.header();
    if (!header) return EngineError::truncated();
    if (header->tag == kSequenceEnd || header->tag == kItemEnd) {
      --open;
    } else if (header->undefined_length()) {
      // The nesting cap stops a file made of endless openings from running on without bound.
      if (++open > kMaxNesting) return EngineError::malformed("sequences nested too deeply");
    } else {
      if (header->length > inside.remaining()) return EngineError::truncated();
      inside.seek(header->value + header->length);
    }
  }
  reader.seek(inside.position());
  return std::nullopt;
}

}  // namespace vt
