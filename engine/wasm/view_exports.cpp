// The volume view exports: check the request, render with the resample module, answer.
#include "wasm/view_exports.h"

#include <cmath>

#include "resample/resample.h"
#include "wasm/answer.h"
#include "wasm/params.h"
#include "wasm/state.h"

namespace {

// These texts are the exact failure messages the tests compare against.
constexpr const char* kNoVolume = "Open a CBCT first.";
constexpr const char* kBadPixel = "pixel size must be positive";
constexpr const char* kBadCurve = "the arch curve needs two points, a positive pixel size and a window";

// Reorders the export's arguments into ViewStyle's field order: thickness, mode, the two xray
// values, then the window.
vt::ViewStyle view_style(double thickness, int32_t mode, double window_centre,
                         double window_width, double xray_a, double xray_b) {
  return {thickness, mode, xray_a, xray_b, window_centre, window_width};
}

// The curve's points, or nothing when the record holds fewer than two or a non-finite number.
std::optional<std::vector<vt::Vec3>> curve_points(const double* numbers, uint32_t point_count) {
  // The count is checked before any read. Casting to size_t keeps point_count × 3 from overflowing
  // uint32.
  if (point_count < 2 || numbers == nullptr) return std::nullopt;
  vt::Params record(numbers, std::size_t(point_count) * 3);
  std::vector<vt::Vec3> points;
  points.reserve(point_count);
  for (uint32_t i = 0; i < point_count; ++i) {
    auto point = record.v3();
    // One rejected point rejects the whole curve, so the renderer never gets a partial polyline.
    if (!point) return std::nullopt;
    points.push_back(*point);
  }
  return points;
}

}  // namespace

VT_EXPORT int32_t vt_slice(double centre_x, double centre_y, double centre_z, double u_x,
                           double u_y, double u_z, double v_x, double v_y, double v_z,
                           double width_mm, double height_mm, double pixel, double thickness,
                           int32_t mode, double window_centre, double window_width, double xray_a,
                           double xray_b) {
  const auto& volume = vt::state().volume;
  // The volume is checked first, so with no volume the message is always "Open a CBCT first.",
  // whatever the other arguments are.
  if (!volume) return vt::fail(kNoVolume);
  // Written as !(pixel > 0) so that NaN fails as well as zero and negatives.
  if (!(pixel > 0)) return vt::fail(kBadPixel);
  const vt::SlicePlane plane{{centre_x, centre_y, centre_z}, {u_x, u_y, u_z}, {v_x, v_y, v_z},
                             width_mm, height_mm, pixel};
  const auto image = vt::slice_image(
      *volume, plane, view_style(thickness, mode, window_centre, window_width, xray_a, xray_b));
  // Width and height go out as doubles ahead of the grey bytes.
  const double header[] = {double(image.width), double(image.height)};
  return vt::grey_result(header, image.pixels);
}

VT_EXPORT int32_t vt_panoramic(const double* points, uint32_t point_count, double up_x, double up_y,
                               double up_z, double start, double end, double top, double height_mm,
                               double pixel, double thickness, double offset, int32_t mode,
                               double window_centre, double window_width, double xray_a,
                               double xray_b) {
  const auto& volume = vt::state().volume;
  if (!volume) return vt::fail(kNoVolume);
  auto curve = curve_points(points, point_count);
  // A range with a non-finite end is refused like a reversed one.
  if (!curve || !std::isfinite(start) || !std::isfinite(end) || end < start || !(pixel > 0))
    return vt::fail(kBadCurve);
  // The checked points move into the polyline, which gives both the sampling path and the length
  // for the header.
  const vt::Polyline polyline(std::move(*curve));
  const vt::PanoramicSheet sheet{{up_x, up_y, up_z}, start, end, top, height_mm, pixel, offset};
  const auto image = vt::panoramic_image(
      *volume, polyline, sheet,
      view_style(thickness, mode, window_centre, window_width, xray_a, xray_b));
  // The third header value is the curve's length; for a straight curve from x = 0 to x = 3 it is
  // 3.
  const double header[] = {double(image.width), double(image.height), polyline.length()};
  return vt::grey_result(header, image.pixels);
}

VT_EXPORT int32_t vt_sample_line(double from_x, double from_y, double from_z, double to_x,
                                 double to_y, double to_z, int32_t samples) {
  const auto& volume = vt::state().volume;
  if (!volume) return vt::fail(kNoVolume);
  // samples is passed on without a check here, so sample_line decides what a count of zero or less
  // gives.
  const auto values =
      vt::sample_line(*volume, {from_x, from_y, from_z}, {to_x, to_y, to_z}, samples);
  // The answer is one float per sample, with no header.
  return vt::ok_f32(values);
}
