// The panoramic view: the volume unrolled along a curve, columns by arc length, rows downward.
#include <algorithm>
#include <cmath>
#include <optional>

#include "resample/resample.h"
#include "resample/vec3_math.h"
#include "resample/view_rows.h"

namespace vt {

namespace {

// The tangent at arc length s is the chord from s - 1 mm to s + 1 mm.
constexpr double kTangentHalfChordMm = 1;

// One column of the image: where its top pixel samples and how its slab lies.
struct Column {
  // Voxel index of the column's top pixel. Lower rows add multiples of the row step to it.
  Vec3 top_index;
  // The shared slab turned to point across the arch at this column.
  Slab slab;
};

uint32_t column_count(const PanoramicSheet& sheet) {
  // Columns are the whole pixel steps from start to end, plus one. Start 1.5, end 16 and pixel 0.5
  // give floor(29) + 1 = 30. A negative or NaN span gives one column, and the cap keeps at most
  // 4096.
  const double whole_steps = std::floor((sheet.end - sheet.start) / sheet.pixel);
  if (!(whole_steps >= 0)) return 1;
  return uint32_t(std::min(whole_steps, double(kMaxViewPixels - 1))) + 1;
}

std::optional<Column> column_at(double s, const Polyline& curve, const PanoramicSheet& sheet,
                                const Vec3& up, const VoxelFrame& frame, const Slab& slab) {
  const double length = curve.length();
  // Arc lengths outside the curve, or NaN, give no column, so its pixels keep the 0 they were
  // filled with.
  if (!(s >= 0 && s <= length)) return std::nullopt;
  // Near an end the chord is clamped to the curve, so it is shorter but still points along the
  // curve.
  const Vec3 tangent = vec3::normalised(
      vec3::sub(curve.at(std::min(s + kTangentHalfChordMm, length)),
                curve.at(std::max(s - kTangentHalfChordMm, 0.0))));
  // Across is perpendicular to both tangent and up. For tangent +x and up +z it is (0, -1, 0).
  const Vec3 across = vec3::normalised(vec3::cross(tangent, up));
  const Vec3 top = vec3::add(vec3::add(curve.at(s), vec3::scale(across, sheet.offset)),
                             vec3::scale(up, sheet.top));
  return Column{frame.index_of(top), slab.along(frame, across)};
}

}  // namespace

Polyline::Polyline(std::vector<Vec3> points) : points_(std::move(points)) {
  lengths_.reserve(points_.size());
  // lengths_ gets one entry per point, starting at 0, so length() is the last cumulative sum. A
  // repeated point adds a zero-length chord.
  lengths_.push_back(0);
  for (std::size_t i = 1; i < points_.size(); ++i) {
    const Vec3 chord = vec3::sub(points_[i], points_[i - 1]);
    lengths_.push_back(lengths_.back() + std::sqrt(vec3::dot(chord, chord)));
  }
}

Vec3 Polyline::at(double s) const {
  // Written as a negated comparison so that NaN also returns the first point.
  if (!(s > 0)) return points_.front();
  if (s >= length()) return points_.back();
  // The chord [i, i + 1] with lengths_[i] <= s < lengths_[i + 1], so it is never empty.
  const auto above = std::upper_bound(lengths_.begin(), lengths_.end(), s);
  const std::size_t i = std::size_t(above - lengths_.begin()) - 1;
  const double t = (s - lengths_[i]) / (lengths_[i + 1] - lengths_[i]);
  return vec3::add(points_[i], vec3::scale(vec3::sub(points_[i + 1], points_[i]), t));
}

GreyImage panoramic_image(const Volume& volume, const Polyline& curve, const PanoramicSheet& sheet,
                          const ViewStyle& style) {
  GreyImage image;
  image.width = column_count(sheet);
  image.height = side_pixels(sheet.height_mm, sheet.pixel);
  image.pixels.assign(std::size_t(image.width) * image.height, 0);

  const Vec3 up = vec3::normalised(sheet.up);
  const auto frame = VoxelFrame::of(volume);
  const Slab slab = Slab::make(volume, style.thickness, style.mode, style.xray_low,
                               style.xray_high, Vec3{0, 0, 0});
  // Columns are computed once, before the rows are filled, and every row reuses them.
  std::vector<std::optional<Column>> columns(image.width);
  for (uint32_t k = 0; k < image.width; ++k)
    columns[k] = column_at(sheet.start + k * sheet.pixel, curve, sheet, up, frame, slab);

  // Rows go down, opposite to up, one pixel per row, expressed in voxel-index space.
  const Vec3 row_step = vec3::scale(frame.index_step(up), -sheet.pixel);
  const Window window(style.window_centre, style.window_width);
  // slab.count is passed on because Slab::value needs a scratch of at least that many floats.
  fill_rows(image, slab.count, [&](std::size_t row, std::span<uint8_t> pixels, std::span<float> scratch) {
    const Vec3 down = vec3::scale(row_step, double(row));
    for (std::size_t k = 0; k < pixels.size(); ++k) {
      // Columns with no position beyond the curve keep their 0.
      if (!columns[k]) continue;
      const Vec3 index = vec3::add(columns[k]->top_index, down);
      pixels[k] = window.byte(columns[k]->slab.value(volume, index, scratch));
    }
  });
  return image;
}

}  // namespace vt
