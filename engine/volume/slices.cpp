// Series choice and the slice records of the kept images.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "volume/slices.h"

namespace vt {

namespace {

double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

Vec3 scaled(const Vec3& v, double factor) { return {v[0] * factor, v[1] * factor, v[2] * factor}; }

Vec3 plus(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }

// Sine of the angle below which two directions count as parallel (about 0.06 degrees).
constexpr double kParallelSine = 1e-3;
// Shortest direction vector accepted; DICOM cosines are about 1 long.
constexpr double kShortestDirection = 1e-6;

// Where frame `frame` of a plain (not functional-group) image lies along its normal.
Outcome<double> frame_offset(const DicomImage& image, uint32_t frame) {
  // Spacing Between Slices takes precedence over the offset vector, which takes precedence over
  // thickness. Offsets are measured from frame 0 so that frame 0 stays at the image position.
  if (image.slice_spacing != 0) return frame * image.slice_spacing;
  // The offset vector is used only when it has exactly one entry per frame.
  if (image.frame_offsets.size() == image.frames)
    return image.frame_offsets[frame] - image.frame_offsets[0];
  if (image.slice_thickness > 0) return frame * image.slice_thickness;
  if (image.frames > 1)
    return EngineError::unsupported(
        "multi-frame images that don't say how far apart their frames are (no Spacing Between "
        "Slices, Grid Frame Offset Vector or Slice Thickness)");
  // A single frame with none of the three sits at offset 0.
  return 0.0;
}

Outcome<bool> add_group_frames(const DicomImage& image, uint32_t index,
                               std::vector<SliceRecord>& records) {
  // An empty group stands in for absent shared or per-frame groups, so a frame's own value
  // overrides the shared one and either may be missing.
  static const FrameGroups none;
  const FrameGroups& shared = image.shared_groups ? *image.shared_groups : none;
  for (uint32_t frame = 0; frame < image.frames; ++frame) {
    // Frames beyond the end of frame_groups take their geometry from the shared groups alone.
    const FrameGroups& own = frame < image.frame_groups.size() ? image.frame_groups[frame] : none;
    SliceRecord record;
    record.image = index;
    record.frame = frame;
    record.position = own.position ? own.position : shared.position;
    record.orientation = own.orientation ? own.orientation : shared.orientation;
    auto spacing = own.pixel_spacing ? own.pixel_spacing : shared.pixel_spacing;
    if (!record.position || !record.orientation || !spacing)
      return EngineError::malformed(
          "a frame's functional groups give it no position, orientation or pixel spacing");
    record.pixel_spacing = *spacing;
    records.push_back(record);
  }
  return true;
}

Outcome<bool> add_plain_frames(const DicomImage& image, uint32_t index,
                               std::vector<SliceRecord>& records) {
  // Without an orientation the normal stays zero, so every frame keeps the unshifted image
  // position.
  Vec3 normal{0, 0, 0};
  if (image.orientation) {
    auto found = directions_of(*image.orientation);
    if (!found) return degenerate_orientation();
    normal = found->normal;
  }
  for (uint32_t frame = 0; frame < image.frames; ++frame) {
    auto offset = frame_offset(image, frame);
    if (!offset) return Failure(offset.error());
    SliceRecord record;
    record.image = index;
    record.frame = frame;
    record.orientation = image.orientation;
    record.pixel_spacing = image.pixel_spacing;
    // Frame f lies at the image position plus normal × offset: an offset of 2.5 mm moves the frame
    // 2.5 mm along the normal.
    if (image.position) record.position = plus(*image.position, scaled(normal, *offset));
    records.push_back(record);
  }
  return true;
}

// Keeps the position at the centre of the first reduced pixel and widens the spacing.
Outcome<bool> apply_binning(const DicomImage& image, SliceRecord& record) {
  // The two factors are multiplied in 64 bits; a product of 1, or 0 when either factor is zero,
  // leaves the record unchanged.
  if (uint64_t(image.bin_x) * image.bin_y <= 1) return true;
  // Row spacing comes first and column spacing second; steps along the row direction use the
  // column spacing.
  auto& [row_spacing, column_spacing] = record.pixel_spacing;
  if (record.position && record.orientation) {
    auto found = directions_of(*record.orientation);
    if (!found) return degenerate_orientation();
    // A block of bin_x pixels along a row has its centre (bin_x − 1) / 2 pixels from its first
    // pixel: a factor of 2 with 0.4 mm spacing shifts the position by 0.2 mm.
    Vec3 shift = plus(scaled(found->row, (image.bin_x - 1) / 2.0 * column_spacing),
                      scaled(found->column, (image.bin_y - 1) / 2.0 * row_spacing));
    record.position = plus(*record.position, shift);
  }
  column_spacing *= image.bin_x;
  row_spacing *= image.bin_y;
  return true;
}

}  // namespace

// Normalises both cosine vectors and rejects any of length 1e-6 or less. It also rejects a pair
// whose cross product, the sine of the angle between them, is at most 1e-3. The normal is row ×
// column scaled to unit length. The negated tests reject NaN too.
std::optional<Directions> directions_of(const std::array<double, 6>& orientation) {
  Vec3 row{orientation[0], orientation[1], orientation[2]};
  Vec3 column{orientation[3], orientation[4], orientation[5]};
  double row_length = std::sqrt(dot(row, row));
  double column_length = std::sqrt(dot(column, column));
  if (!(row_length > kShortestDirection) || !(column_length > kShortestDirection)) return {};
  row = scaled(row, 1 / row_length);
  column = scaled(column, 1 / column_length);
  Vec3 normal = cross(row, column);
  double sine = std::sqrt(dot(normal, normal));
  if (!(sine > kParallelSine)) return {};
  return Directions{row, column, scaled(normal, 1 / sine)};
}

EngineError degenerate_orientation() {
  return EngineError::malformed("an image orientation whose directions are zero or parallel");
}

// Groups images by series UID, weighs each group by its total frames, and keeps the heaviest. A
// tie goes to the group decoded first, because only a strictly larger total replaces it. Kept
// images stay in decoding order.
std::vector<DicomImage> choose_series(std::vector<DicomImage> images,
                                      std::vector<std::string>& warnings) {
  // Groups in the order their first image was decoded.
  std::vector<std::string> uids;
  std::vector<uint64_t> sizes;
  std::vector<std::size_t> group_of(images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    auto found = std::find(uids.begin(), uids.end(), images[i].series_uid);
    if (found == uids.end()) {
      uids.push_back(images[i].series_uid);
      sizes.push_back(0);
      found = uids.end() - 1;
    }
    group_of[i] = std::size_t(found - uids.begin());
    sizes[group_of[i]] += images[i].frames;
  }
  std::size_t kept = 0;
  for (std::size_t g = 1; g < sizes.size(); ++g)
    if (sizes[g] > sizes[kept]) kept = g;
  // The warning counts series, not images: three UIDs give "2 other series were left out".
  if (uids.size() > 1)
    warnings.push_back(std::to_string(uids.size() - 1) + " other series were left out");
  std::vector<DicomImage> chosen;
  for (std::size_t i = 0; i < images.size(); ++i)
    if (group_of[i] == kept) chosen.push_back(std::move(images[i]));
  return chosen;
}

// Makes one record per frame, images in order, with record.image indexing the given vector. An
// image with any functional groups takes all its geometry from them; other images derive each
// frame from the image position and the frame offset. Binning is then applied to each new record.
Outcome<std::vector<SliceRecord>> slice_records(const std::vector<DicomImage>& images) {
  std::vector<SliceRecord> records;
  for (uint32_t index = 0; index < images.size(); ++index) {
    const DicomImage& image = images[index];
    std::size_t first = records.size();
    bool grouped = image.shared_groups || !image.frame_groups.empty();
    auto added = grouped ? add_group_frames(image, index, records)
                         : add_plain_frames(image, index, records);
    if (!added) return Failure(added.error());
    for (std::size_t r = first; r < records.size(); ++r) {
      auto binned = apply_binning(image, records[r]);
      if (!binned) return Failure(binned.error());
    }
  }
  return records;
}

}  // namespace vt
