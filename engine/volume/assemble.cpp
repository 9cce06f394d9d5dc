// from_images: the checks that make decoded slices one regular box, their order along the
// slice normal, the slice spacing, and the finished volume.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "volume/assemble.h"
#include "volume/slices.h"

namespace vt {

namespace {

double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

Vec3 minus(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

// Limits on rebuilding an uneven series.
constexpr double kMostInterpolatedVoxels = 750000000;
// An even grid may hold at most four slices per source slice: with 10 source slices, a rebuild of
// more than 40 is refused, as is one whose slices together exceed the voxel limit above.
constexpr double kMostSlicesPerSource = 4;

// Refuses an empty image size, images whose rows or columns differ from the first image's, and
// pixel buffers whose length is not rows × columns × frames. A multi-frame image is accepted only
// when it is the series' sole image.
Outcome<bool> check_images(const std::vector<DicomImage>& images) {
  for (const auto& image : images) {
    if (image.rows == 0 || image.columns == 0) return EngineError::malformed("no image size");
    if (image.rows != images[0].rows || image.columns != images[0].columns)
      return EngineError::malformed("slices of different sizes in one series");
    // The first factor is widened to 64 bits, so the whole product is computed in 64 bits.
    if (image.voxels.size() != uint64_t(image.rows) * image.columns * image.frames)
      return EngineError::malformed("an image's pixels don't fill its size");
  }
  if (images.size() > 1)
    for (const auto& image : images)
      if (image.frames > 1) return EngineError::unsupported("several multi-frame files in one series");
  return true;
}

// Every record placed and measured, with the same pixel spacing and orientation.
Outcome<Directions> check_records(const std::vector<SliceRecord>& records) {
  for (const auto& record : records)
    if (!record.position || !record.orientation || !(record.pixel_spacing[0] > 0) ||
        !(record.pixel_spacing[1] > 0))
      return EngineError::unsupported("images without position, orientation or pixel spacing");
  // Axes come from the first record only; the loop below then requires every other orientation to
  // match it within 0.001 per cosine.
  auto axes = directions_of(*records[0].orientation);
  if (!axes) return degenerate_orientation();
  const auto& first = records[0];
  // Pixel spacing must agree with the first record's within a relative 0.01 %: with 0.5 mm, a
  // difference above 0.00005 mm is refused.
  for (const auto& record : records)
    for (int i = 0; i < 2; ++i)
      if (std::fabs(record.pixel_spacing[i] - first.pixel_spacing[i]) >
          0.0001 * first.pixel_spacing[i])
        return EngineError::unsupported("slices with different pixel spacing in one series");
  for (const auto& record : records)
    for (int i = 0; i < 6; ++i)
      if (!(std::fabs((*record.orientation)[i] - (*first.orientation)[i]) <= 0.001))
        return EngineError::unsupported("slices with different orientations in one series");
  return *axes;
}

// Requires every slice to sit straight above the first: its shift from the first position,
// projected on the row and column directions, must stay within a tenth of a pixel. The duplicate
// test then compares neighbours, so it needs records already sorted by distance.
Outcome<bool> check_alignment(const std::vector<SliceRecord>& sorted, const Directions& axes,
                              const std::array<double, 2>& pixel_spacing) {
  const Vec3& p0 = *sorted[0].position;
  for (const auto& record : sorted) {
    Vec3 shift = minus(*record.position, p0);
    if (std::fabs(dot(axes.row, shift)) > 0.1 * pixel_spacing[1] ||
        std::fabs(dot(axes.column, shift)) > 0.1 * pixel_spacing[0])
      return EngineError::unsupported("slices shifted sideways (a tilted scan)");
  }
  // Neighbours closer than 1e-6 along the normal count as one position; this also keeps every gap,
  // and so the median that stack_evenly divides by, above zero.
  for (std::size_t i = 0; i + 1 < sorted.size(); ++i)
    if (sorted[i + 1].distance - sorted[i].distance <= 1e-6)
      return EngineError::malformed("two slices share one position");
  return true;
}

// Upper median of the neighbour gaps: for gaps 1, 1, 2, 3 it returns gaps[2] = 2. It needs at
// least two slices, which stack_evenly ensures by handling a single slice first.
double median_gap(const std::vector<SliceRecord>& sorted) {
  std::vector<double> gaps;
  for (std::size_t i = 0; i + 1 < sorted.size(); ++i)
    gaps.push_back(sorted[i + 1].distance - sorted[i].distance);
  std::sort(gaps.begin(), gaps.end());
  return gaps[gaps.size() / 2];
}

// Even means each gap lies within 1 % of the median: with a median of 2.5 mm, gaps from 2.475 to
// 2.525 mm pass.
bool evenly_spaced(const std::vector<SliceRecord>& sorted, double median) {
  for (std::size_t i = 0; i + 1 < sorted.size(); ++i)
    if (std::fabs(sorted[i + 1].distance - sorted[i].distance - median) > 0.01 * median)
      return false;
  return true;
}

std::string even_spacing_warning(double spacing) {
  char text[128];
  std::snprintf(text, sizeof text,
                "The slices were unevenly spaced, so they were interpolated to an even %.3f mm.",
                spacing);
  return text;
}

// The stacked voxels, slice after slice, and the distance between neighbouring slices that becomes
// the volume's third spacing.
struct Stacked {
  std::vector<int16_t> voxels;
  double slice_spacing;
};

// Stacks the sorted slices and, for an uneven series, resamples them evenly.
Outcome<Stacked> stack_evenly(std::vector<DicomImage>& images,
                              const std::vector<SliceRecord>& sorted,
                              std::vector<std::string>& warnings, uint64_t budget) {
  std::size_t slice_voxels = std::size_t(images[0].rows) * images[0].columns;
  double thickness = images[0].slice_thickness;
  // A single slice has no gap to measure, so its thickness becomes the spacing, or 1 mm when the
  // thickness is zero or negative.
  if (sorted.size() == 1) {
    auto voxels = stack(images, sorted, budget);
    if (!voxels) return Failure(voxels.error());
    return Stacked{std::move(*voxels), thickness > 0 ? thickness : 1.0};
  }
  double median = median_gap(sorted);
  // An even series is stacked as decoded and keeps the median gap as its spacing.
  if (evenly_spaced(sorted, median)) {
    auto voxels = stack(images, sorted, budget);
    if (!voxels) return Failure(voxels.error());
    return Stacked{std::move(*voxels), median};
  }
  double length = sorted.back().distance - sorted.front().distance;
  // The rebuilt grid spans the same length with about one slice per median gap, and never fewer
  // than two: a length of 10 mm with a median of 2.4 mm gives round(4.17) + 1 = 5 slices.
  double count = std::max(std::round(length / median) + 1, 2.0);
  // Refused before any voxel buffer is allocated.
  if (count > kMostSlicesPerSource * double(sorted.size()) ||
      count * double(slice_voxels) > kMostInterpolatedVoxels)
    return EngineError::unsupported("slice positions too irregular to rebuild the volume");
  // The stacked buffer stays alive while interpolate_evenly fills its own, so both are held at
  // once under the same budget.
  auto voxels = stack(images, sorted, budget);
  if (!voxels) return Failure(voxels.error());
  std::vector<double> distances;
  for (const auto& record : sorted) distances.push_back(record.distance);
  auto even = interpolate_evenly(*voxels, distances, slice_voxels, std::size_t(count), budget);
  if (!even) return Failure(even.error());
  // The spacing divides the length over count − 1 gaps, so it can differ from the median: 10 mm
  // over 4 gaps gives 2.5 mm against a median of 2.4 mm.
  double spacing = length / (count - 1);
  warnings.push_back(even_spacing_warning(spacing));
  return Stacked{std::move(*even), spacing};
}

}  // namespace

// Order matters: the series is chosen before any check, distances along the first record's normal
// are measured before sorting, and alignment is checked only after sorting.
Outcome<Volume> from_images(std::vector<DicomImage> images, uint64_t memory_budget) {
  if (images.empty()) return EngineError::empty("no DICOM images");
  Volume volume;
  // choose_series keeps the series with the most frames and adds a warning when it leaves others
  // out.
  images = choose_series(std::move(images), volume.warnings);
  auto images_ok = check_images(images);
  if (!images_ok) return Failure(images_ok.error());
  auto made = slice_records(images);
  if (!made) return Failure(made.error());
  std::vector<SliceRecord>& records = *made;
  auto axes = check_records(records);
  if (!axes) return Failure(axes.error());
  const auto pixel_spacing = records[0].pixel_spacing;
  // The distance along the normal is the dot product with the position. The stable sort keeps
  // equal distances in decoding order, and check_alignment then refuses them as a shared position.
  for (auto& record : records) record.distance = dot(axes->normal, *record.position);
  std::stable_sort(records.begin(), records.end(),
                   [](const SliceRecord& a, const SliceRecord& b) { return a.distance < b.distance; });
  auto aligned = check_alignment(records, *axes, pixel_spacing);
  if (!aligned) return Failure(aligned.error());

  const DicomImage& first = images[0];
  volume.modality = first.modality;
  volume.study_date = first.study_date;
  volume.patient_name = first.patient_name;
  volume.series_uid = first.series_uid;
  uint32_t columns = first.columns, rows = first.rows;

  auto stacked = stack_evenly(images, records, volume.warnings, memory_budget);
  if (!stacked) return Failure(stacked.error());
  volume.voxels = std::move(stacked->voxels);
  std::size_t slice_voxels = std::size_t(rows) * columns;
  // The slice count comes from the voxel count because interpolation can change it: 512 × 512
  // slices and 52428800 voxels give 200 slices.
  volume.dims = {columns, rows, uint32_t(volume.voxels.size() / slice_voxels)};
  // Spacing is given x first: pixel_spacing[1] along the row direction, [0] along the column
  // direction, then the slice spacing.
  volume.spacing = {pixel_spacing[1], pixel_spacing[0], stacked->slice_spacing};
  // The origin is the position of the lowest slice after sorting.
  volume.origin = *records[0].position;
  volume.axes = {axes->row, axes->column, axes->normal};
  // The grey range is taken over the final voxels, including any interpolated ones.
  update_grey_range(volume);
  return volume;
}

}  // namespace vt
