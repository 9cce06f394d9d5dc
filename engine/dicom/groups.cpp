// Functional groups: per item (one frame, or the shared item), the plane position,
// plane orientation, pixel measures and pixel value transformation macros.
#include "dicom/dataset.h"
#include "dicom/values.h"

namespace vt {

namespace {

constexpr uint32_t kPlanePosition = tag(0x0020, 0x9113);
constexpr uint32_t kPlaneOrientation = tag(0x0020, 0x9116);
constexpr uint32_t kPixelMeasures = tag(0x0028, 0x9110);
constexpr uint32_t kValueTransformation = tag(0x0028, 0x9145);
constexpr uint32_t kPosition = tag(0x0020, 0x0032);
constexpr uint32_t kOrientation = tag(0x0020, 0x0037);
constexpr uint32_t kPixelSpacing = tag(0x0028, 0x0030);
constexpr uint32_t kIntercept = tag(0x0028, 0x1052);
constexpr uint32_t kSlope = tag(0x0028, 0x1053);

// Where a sequence or item ends: at a byte (defined length) or at its delimiter.
struct Extent {
  std::size_t end;
  bool undefined;
  uint32_t closing;  // the delimiter tag that ends an undefined extent
};

Extent extent_of(const Reader& reader, const Element& element, uint32_t closing) {
  if (element.undefined_length()) return {reader.size(), true, closing};
  return {element.value + element.length, false, closing};
}

// Calls visit(element) for every element inside the extent; visit leaves the reader
// after the element's value.
template <class Visit>
std::optional<EngineError> each_element(Reader& reader, const Extent& extent, Visit&& visit) {
  for (;;) {
    if (!extent.undefined && reader.position() >= extent.end) return std::nullopt;
    auto element = reader.header();
    if (!element) return EngineError::truncated();
    if (extent.undefined && element->tag == extent.closing) return std::nullopt;
    bool runs_past = element->value > extent.end ||
                     (!element->undefined_length() && element->length > extent.end - element->value);
    if (!element->undefined_length() && element->length > reader.size() - element->value)
      return EngineError::truncated();
    if (runs_past) return EngineError::malformed("a sequence runs past its length");
    if (auto error = visit(*element)) return error;
  }
}

std::optional<EngineError> pass_over(Reader& reader, const Element& element) {
  if (element.undefined_length()) return skip_undefined(reader, element);
  reader.seek(element.value + element.length);
  return std::nullopt;
}

// One element inside a macro item: kept when it is the value that macro carries.
void keep_macro_value(const Reader& reader, uint32_t macro, const Element& element, FrameGroups& groups) {
  if (element.undefined_length()) return;
  auto value = reader.data().subspan(element.value, element.length);
  if (macro == kPlanePosition && element.tag == kPosition) groups.position = leading_values<3>(value);
  if (macro == kPlaneOrientation && element.tag == kOrientation) groups.orientation = leading_values<6>(value);
  if (macro == kPixelMeasures && element.tag == kPixelSpacing) groups.pixel_spacing = leading_values<2>(value);
  if (macro == kValueTransformation && element.tag == kSlope) groups.slope = first_value(value);
  if (macro == kValueTransformation && element.tag == kIntercept) groups.intercept = first_value(value);
}

bool is_macro(uint32_t sequence_tag) {
  return sequence_tag == kPlanePosition || sequence_tag == kPlaneOrientation || sequence_tag == kPixelMeasures ||
         sequence_tag == kValueTransformation;
}

// Calls visit_item(extent) for every item of a sequence; anything but an item is passed over.
template <class VisitItem>
std::optional<EngineError> each_item(Reader& reader, const Element& sequence, VisitItem&& visit_item) {
  return each_element(reader, extent_of(reader, sequence, kSequenceEnd), [&](const Element& item) {
    if (item.tag != kItem) return pass_over(reader, item);
    if (auto error = visit_item(extent_of(reader, item, kItemEnd))) return error;
    if (!item.undefined_length()) reader.seek(item.value + item.length);
    return std::optional<EngineError>();
  });
}

std::optional<EngineError> read_macro(Reader& reader, const Element& macro, FrameGroups& groups) {
  return each_item(reader, macro, [&](const Extent& item) {
    return each_element(reader, item, [&](const Element& element) {
      keep_macro_value(reader, macro.tag, element, groups);
      return pass_over(reader, element);
    });
  });
}

std::optional<EngineError> read_frame_item(Reader& reader, const Extent& item, FrameGroups& groups) {
  return each_element(reader, item, [&](const Element& element) {
    if (is_macro(element.tag)) return read_macro(reader, element, groups);
    return pass_over(reader, element);
  });
}

}  // namespace

std::optional<EngineError> read_functional_groups(Reader& reader, const Element& sequence,
                                                  std::size_t max_items, std::vector<FrameGroups>& items) {
  if (!sequence.undefined_length() && sequence.length > reader.remaining()) return EngineError::truncated();
  return each_item(reader, sequence, [&](const Extent& item) -> std::optional<EngineError> {
    if (items.size() == max_items)
      return EngineError::malformed("the functional groups don't match the number of frames");
    items.emplace_back();
    return read_frame_item(reader, item, items.back());
  });
}

}  // namespace vt
