// Which voxels hold teeth: the label map's tooth classes, or, from the grey values alone, the
// voxels near the arch whose grey value passes the knee of each jaw's histogram of bright values.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "arch/geometry.h"
#include "base/pool.h"
#include "segment/arch_frame.h"
#include "volume/levels.h"

namespace vt::teeth {

namespace {

// The arch area is rasterised on a grid of these squares in the frame's (u, v) plane, and set_area
// and in_area must use the same side.
constexpr double kSquare = 0.5;      // mm, side of the arch area's squares
constexpr double kAreaReach = 12;    // mm around the arch points
// Voxels farther than this from the bite plane, on either side, are neither counted nor taken as
// teeth.
constexpr double kHeightReach = 32;  // mm from the bite plane
constexpr int kBins = 70;

// Bins of width 50 from 500 fill exactly 70 bins up to 4000. When calibrated, histograms sets all
// three from the grey scale's peak and scale and keeps 70 bins. counts[1] holds voxels above the
// bite plane (height > 0), and counts[0] holds those on or below it.
struct Histogram {
  double low = 500, high = 4000, width = 50;
  std::array<std::array<uint64_t, kBins>, 2> counts{};  // lower, upper
};

// The tooth threshold of one jaw's histogram: the knee after its fullest bin.
std::optional<double> knee_threshold(const std::array<uint64_t, kBins>& h, const Histogram& range,
                                     const arch::GreyScale& scale) {
  // Finds the fullest bin. Ties go to the later bin, so an all-zero histogram ends on the last bin
  // and yields no threshold.
  int k0 = 0;
  for (int i = 1; i < kBins; ++i)
    if (h[i] >= h[k0]) k0 = i;
  const int last = kBins - 1;
  // There is no falling tail after the peak to find a knee on.
  if (k0 == last || h[k0] <= h[last]) return std::nullopt;
  int knee = k0;
  double best = -std::numeric_limits<double>::infinity();
  // Both axes are normalised so the peak sits at (0, 1) and the last bin at (1, 0). value is how
  // far the straight line between them lies above the histogram at bin i, and it is zero at k0;
  // the later bin wins ties. Example: k0 = 10, last = 69, bin 30 at 10% of the peak above h[last]
  // gives value = 1 - 20/59 - 0.1 ≈ 0.56.
  for (int i = k0; i < last; ++i) {
    const double value = 1 - double(i - k0) / double(last - k0) -
                         (double(h[i]) - double(h[last])) / (double(h[k0]) - double(h[last]));
    if (value >= best) best = value, knee = i;
  }
  // The tail never dips below the line, so the knee goes to the top bin before clamping.
  if (!(best > 0)) knee = last;
  const double s = scale.calibrated ? scale.scale : 1, p = scale.calibrated ? scale.peak : 0;
  // The knee bin's lower edge less 100 grey units, scaled when calibrated. Uncalibrated, knee 30
  // gives 500 + 1500 - 100 = 1900, inside the clamp [1200, 3000].
  const double threshold = range.low + range.width * knee - 100 * s;
  return scale.calibrated ? std::clamp(threshold, p + 1160 * s, p + 2960 * s) : std::clamp(threshold, 1200.0, 3000.0);
}

// Rounds up so that a whole-number grey value compared with it passes exactly when it reaches the
// unrounded level. Levels out of range saturate at the int16 limits.
int16_t voxel_level(double level) { return int16_t(std::clamp(std::ceil(level), -32768.0, 32767.0)); }

void set_area(ToothVoxels& voxels, const ArchFrame& frame) {
  std::vector<Point2> points;
  for (bool upper : {false, true})
    if (const auto& line = frame.line(upper)) {
      points.insert(points.end(), line->points.begin(), line->points.end());
    }
  double low[2] = {1e300, 1e300}, high[2] = {-1e300, -1e300};
  for (const auto& p : points)
    for (int a = 0; a < 2; ++a) low[a] = std::min(low[a], p[a]), high[a] = std::max(high[a], p[a]);
  // 12 mm is 24 squares. The bounds are widened by this on each side so that every disc stamped
  // below stays inside the grid.
  const long reach = long(std::lround(kAreaReach / kSquare));
  for (int a = 0; a < 2; ++a) {
    voxels.area_low[a] = long(std::floor(low[a] / kSquare)) - reach;
    voxels.area_size[a] = long(std::floor(high[a] / kSquare)) + reach + 1 - voxels.area_low[a];
  }
  voxels.area.assign(std::size_t(voxels.area_size[0] * voxels.area_size[1]), 0);
  // Stamps a disc with a radius of reach squares around each arch point's square. For example, u =
  // 3.2 mm falls in square floor(6.4) = 6 before the offset.
  for (const auto& p : points) {
    const long ci = long(std::floor(p[0] / kSquare)) - voxels.area_low[0];
    const long cj = long(std::floor(p[1] / kSquare)) - voxels.area_low[1];
    for (long dj = -reach; dj <= reach; ++dj)
      for (long di = -reach; di <= reach; ++di)
        if (di * di + dj * dj <= reach * reach)
          voxels.area[std::size_t((cj + dj) * voxels.area_size[0] + ci + di)] = 1;
  }
}

// The voxel box of the arch points' (u, v) bounds grown by 12 mm, +-32 mm along the normal.
VoxelBox search_box(const Volume& volume, const ArchFrame& frame, const ToothVoxels& voxels) {
  // These are the area grid's outer edges in mm. The eight corners of this rectangle, raised and
  // lowered by kHeightReach, bound every voxel that at() can accept.
  const double u0 = (voxels.area_low[0]) * kSquare, u1 = (voxels.area_low[0] + voxels.area_size[0]) * kSquare;
  const double v0 = (voxels.area_low[1]) * kSquare, v1 = (voxels.area_low[1] + voxels.area_size[1]) * kSquare;
  double low[3] = {1e300, 1e300, 1e300}, high[3] = {-1e300, -1e300, -1e300};
  for (double u : {u0, u1})
    for (double v : {v0, v1})
      for (double h : {-kHeightReach, kHeightReach}) {
        Vec3 p = frame.point;
        for (int c = 0; c < 3; ++c) p[c] += frame.u[c] * u + frame.v[c] * v + frame.normal[c] * h;
        for (int a = 0; a < 3; ++a) {
          double index = 0;
          // Projects onto each volume axis and divides by its spacing, turning the world point
          // into a fractional voxel index.
          for (int c = 0; c < 3; ++c) index += (p[c] - volume.origin[c]) * volume.axes[a][c];
          index /= volume.spacing[a];
          low[a] = std::min(low[a], index), high[a] = std::max(high[a], index);
        }
      }
  VoxelBox box;
  for (int a = 0; a < 3; ++a) {
    // Clamped to the volume. high is exclusive and one voxel past the ceiling, so a corner lying
    // inside a voxel keeps that voxel.
    box.low[a] = uint32_t(std::clamp(std::floor(low[a]), 0.0, double(volume.dims[a])));
    box.high[a] = uint32_t(std::clamp(std::ceil(high[a]) + 1, 0.0, double(volume.dims[a])));
  }
  return box;
}

// Heights and dropped positions as linear functions of the voxel index.
void set_linear_maps(ToothVoxels& voxels, const Volume& volume, const ArchFrame& frame) {
  // Height and (u, v) are affine in world position, which is affine in voxel index. Each is
  // therefore stored as its value at voxel (0, 0, 0) plus per-axis steps, and histograms and at()
  // evaluate it with three multiply-adds per voxel.
  const Vec3 origin = arch::world_of(volume, 0, 0, 0);
  voxels.height_origin = frame.height(origin);
  const Point2 o = frame.drop(origin);
  voxels.drop_origin = o;
  for (int a = 0; a < 3; ++a) {
    Vec3 step{0, 0, 0};
    for (int c = 0; c < 3; ++c) step[c] = volume.axes[a][c] * volume.spacing[a];
    double h = 0, u = 0, v = 0;
    for (int c = 0; c < 3; ++c) h += frame.normal[c] * step[c], u += frame.u[c] * step[c], v += frame.v[c] * step[c];
    voxels.height_step[a] = h;
    voxels.drop_step[0][a] = u;
    voxels.drop_step[1][a] = v;
  }
}

Histogram histograms(const Volume& volume, const ToothVoxels& voxels, const arch::GreyScale& scale) {
  Histogram range;
  if (scale.calibrated) {
    const double s = scale.scale, p = scale.peak;
    range.low = p + 460 * s, range.high = p + 3960 * s, range.width = 50 * s;
  }
  const VoxelBox& box = voxels.search;
  // Only every other slice of the box is sampled. z = low + 2s stays below high for every s, and a
  // one-slice box gives no slices.
  const std::size_t slices = (box.high[2] - box.low[2] + 1) / 2;
  // Each slice is counted separately and the integer counts are summed afterwards, so the
  // histograms do not depend on the thread count.
  auto per_slice = parallel_map<std::array<std::array<uint64_t, kBins>, 2>>(slices, [&](std::size_t s) {
    std::array<std::array<uint64_t, kBins>, 2> counts{};
    const uint32_t z = box.low[2] + 2 * uint32_t(s);
    for (uint32_t y = box.low[1]; y < box.high[1]; ++y)
      for (uint32_t x = box.low[0]; x < box.high[0]; ++x) {
        const double value = volume.voxels[volume.index(x, y, z)];
        if (!(value >= range.low && value < range.high)) continue;
        const double h = voxels.height_origin + voxels.height_step[0] * x + voxels.height_step[1] * y +
                         voxels.height_step[2] * z;
        if (std::fabs(h) > kHeightReach) continue;
        const double u = voxels.drop_origin[0] + voxels.drop_step[0][0] * x + voxels.drop_step[0][1] * y +
                         voxels.drop_step[0][2] * z;
        const double v = voxels.drop_origin[1] + voxels.drop_step[1][0] * x + voxels.drop_step[1][1] * y +
                         voxels.drop_step[1][2] * z;
        if (!voxels.in_area(u, v)) continue;
        // The min keeps a value just under high from landing past the last bin through rounding.
        const int bin = std::min(int(std::floor((value - range.low) / range.width)), kBins - 1);
        // Uses the same side rule as at(): a voxel exactly on the plane counts as lower.
        ++counts[h > 0 ? 1 : 0][bin];
      }
    return counts;
  });
  for (const auto& c : per_slice)
    for (int side = 0; side < 2; ++side)
      for (int b = 0; b < kBins; ++b) range.counts[side][b] += c[side][b];
  return range;
}

}  // namespace

bool ToothVoxels::in_area(double u, double v) const {
  // Squares outside the grid are outside the area.
  const long i = long(std::floor(u / kSquare)) - area_low[0], j = long(std::floor(v / kSquare)) - area_low[1];
  return i >= 0 && j >= 0 && i < area_size[0] && j < area_size[1] && area[std::size_t(j * area_size[0] + i)];
}

int ToothVoxels::at(const Volume& volume, uint32_t x, uint32_t y, uint32_t z) const {
  const std::size_t i = volume.index(x, y, z);
  // With a label map, only its classes 3 and 4 count, and every other class reads as no tooth.
  if (!labels.empty()) {
    const int value = labels[i];
    return value == 3 || value == 4 ? value : 0;
  }
  // The cheapest tests come first: the box, then the height, then the side's threshold, and the
  // (u, v) lookup last.
  if (x < search.low[0] || y < search.low[1] || z < search.low[2] || x >= search.high[0] || y >= search.high[1] ||
      z >= search.high[2])
    return 0;
  const double h = height_origin + height_step[0] * x + height_step[1] * y + height_step[2] * z;
  if (std::fabs(h) > kHeightReach) return 0;
  const int side = h > 0 ? 1 : 0;
  // A side whose histogram gave no knee has no teeth from the grey values.
  if (!threshold[side] || volume.voxels[i] < *threshold[side]) return 0;
  const double u = drop_origin[0] + drop_step[0][0] * x + drop_step[0][1] * y + drop_step[0][2] * z;
  const double v = drop_origin[1] + drop_step[1][0] * x + drop_step[1][1] * y + drop_step[1][2] * z;
  if (!in_area(u, v)) return 0;
  // Above the bite plane reads as 3, on or below it as 4.
  return side ? 3 : 4;
}

std::optional<ToothVoxels> tooth_voxels(const Volume& volume, const ArchFrame& frame, std::span<const uint8_t> labels) {
  ToothVoxels voxels;
  set_linear_maps(voxels, volume, frame);
  // A label map of any other size, including an empty one, is ignored and the grey values are
  // used.
  if (labels.size() == volume.voxel_count()) {
    voxels.labels = labels;
    voxels.search = VoxelBox::whole(volume);
    return voxels;
  }
  // The area needs at least one jaw's arch line.
  if (!frame.lower && !frame.upper) return std::nullopt;
  set_area(voxels, frame);
  voxels.search = search_box(volume, frame, voxels);
  if (voxels.search.empty()) return std::nullopt;
  const auto scale = arch::GreyScale::of(levels(volume));
  const Histogram h = histograms(volume, voxels, scale);
  for (int side = 0; side < 2; ++side)
    if (const auto t = knee_threshold(h.counts[side], h, scale)) voxels.threshold[side] = voxel_level(*t);
  // Without a usable histogram on either side, no teeth can be found.
  if (!voxels.threshold[0] && !voxels.threshold[1]) return std::nullopt;
  const int16_t smaller = std::min(voxels.threshold[0].value_or(32767), voxels.threshold[1].value_or(32767));
  for (auto& t : voxels.threshold)
    if (t) t = std::max(*t, smaller);
  return voxels;
}

}  // namespace vt::teeth
