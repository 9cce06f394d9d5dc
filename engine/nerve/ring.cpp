// Ring templates of a canal's cross-section and the scores they give a section's grid points.
#include <algorithm>
#include <cmath>

#include "nerve/classical.h"

namespace vt::nerve {

namespace {

// Canal tilts and the two sizes (lumen radius, wall, surroundings; mm).
constexpr double kTilts[] = {-50, -25, 0, 25, 50};
// For each size, the sectors sample the ring at two reaches: the wall radius and the surroundings
// radius.
constexpr double kSizes[2][3] = {{0.6, 1.4, 2.0}, {0.9, 1.8, 2.6}};
// The three slices along the canal, 0.6 mm apart, over which every template averages.
constexpr double kAlong[] = {-0.6, 0.0, 0.6};
// Scores are capped at two units of 0.2 × contrast.
constexpr float kBestScore = 2;

// Rounding to the grid can map several offsets to one cell. Keeping each cell once gives every
// distinct sample equal weight in the means.
void add_once(std::vector<Offset>& set, const Offset& offset) {
  if (std::find(set.begin(), set.end(), offset) == set.end()) set.push_back(offset);
}

}  // namespace

// Builds one template per tilt: the offsets are rotated in the (along, row) plane and rounded to
// kGridStep cells. Each of the three slices adds a centre and four lumen points, plus two samples
// in each of eight sectors.
Ring Ring::make(double r, double w, double o, double tilt) {
  const double t = tilt * M_PI / 180;
  // The canal runs along (cos t, sin t) in the (along, rows) plane; its cross-section spans
  // (-sin t, cos t) there and the columns.
  auto offset = [&](double u, double v, double c) {
    const double along = u * std::cos(t) - v * std::sin(t), row = u * std::sin(t) + v * std::cos(t);
    return Offset{int(std::lround(along / kGridStep)), int(std::lround(row / kGridStep)),
                  int(std::lround(c / kGridStep))};
  };
  Ring ring;
  // Putting points at (±d, ±d) places them at radius r. Example: r = 0.6 gives d ≈ 0.424.
  const double d = r / std::sqrt(2.0);
  for (double u : kAlong) {
    add_once(ring.lumen, offset(u, 0, 0));
    for (double sv : {-1.0, 1.0})
      for (double sc : {-1.0, 1.0}) add_once(ring.lumen, offset(u, sv * d, sc * d));
    for (int k = 0; k < 8; ++k) {
      // Sector k is centred at 22.5° + 45°·k, so no sector's direction lies on the row or column
      // axis.
      const double a = (k + 0.5) * M_PI / 4;
      for (double reach : {w, o}) add_once(ring.sectors[k], offset(u, reach * std::cos(a), reach * std::sin(a)));
    }
  }
  return ring;
}

// Built once, on the first call. The order is each tilt in turn, small size then large: ten
// templates.
const std::vector<Ring>& Ring::all() {
  static const std::vector<Ring> rings = [] {
    std::vector<Ring> list;
    for (double tilt : kTilts)
      for (const auto& size : kSizes) list.push_back(make(size[0], size[1], size[2], tilt));
    return list;
  }();
  return rings;
}

// The widest along-offset of any sample, compared with the section's along_half to decide whether
// the template fits.
int Ring::reach_along() const {
  int reach = 0;
  for (const Offset& o : lumen) reach = std::max(reach, std::abs(o.along));
  for (const auto& sector : sectors)
    for (const Offset& o : sector) reach = std::max(reach, std::abs(o.along));
  return reach;
}

// A point is scored only when its own value lies in [peak − 0.3c, peak + 0.2c]. For each template
// that fits and whose lumen mean is at most the upper bound, the value is the darkest sector's
// mean minus the lumen mean, so all eight sectors must be brighter than the lumen for the value to
// be positive. The best value, divided by 0.2c and capped at 2, is the score. Example: c = 100 and
// a best difference of 30 gives 1.5.
std::vector<float> scores(const SectionSamples& samples, const std::vector<Ring>& rings, const Levels& levels) {
  const double p = levels.peak, c = levels.contrast;
  const float low = float(p - 0.3 * c), high = float(p + 0.2 * c), unit = float(0.2 * c);
  std::vector<float> out(std::size_t(samples.rows) * samples.cols, 0.0f);
  // Each template's reach in rows and columns, and whether it fits along at all.
  struct Extent {
    int row_low = 0, row_high = 0, col_low = 0, col_high = 0;
    bool fits_along = true;
  };
  std::vector<Extent> extents;
  for (const Ring& ring : rings) {
    Extent e;
    auto widen = [&](const Offset& o) {
      e.row_low = std::min(e.row_low, o.row), e.row_high = std::max(e.row_high, o.row);
      e.col_low = std::min(e.col_low, o.col), e.col_high = std::max(e.col_high, o.col);
    };
    for (const Offset& o : ring.lumen) widen(o);
    for (const auto& sector : ring.sectors)
      for (const Offset& o : sector) widen(o);
    e.fits_along = ring.reach_along() <= samples.along_half;
    extents.push_back(e);
  }
  auto fits = [&](const Extent& e, int row, int col) {
    return e.fits_along && row + e.row_low >= 0 && row + e.row_high < samples.rows && col + e.col_low >= 0 &&
           col + e.col_high < samples.cols;
  };
  auto mean = [&](const std::vector<Offset>& set, int row, int col) {
    float sum = 0;
    for (const Offset& o : set) sum += samples.at(o.along, row + o.row, col + o.col);
    return sum / float(set.size());
  };
  for (int row = 0; row < samples.rows; ++row)
    for (int col = 0; col < samples.cols; ++col) {
      const float own = samples.at(0, row, col);
      // The negated form also rejects a NaN sample.
      if (!(own >= low && own <= high)) continue;
      bool any = false;
      float best = 0;
      for (std::size_t t = 0; t < rings.size(); ++t) {
        const Ring& ring = rings[t];
        if (!fits(extents[t], row, col)) continue;
        const float lumen = mean(ring.lumen, row, col);
        if (lumen > high) continue;
        float darkest = mean(ring.sectors[0], row, col);
        for (int k = 1; k < 8; ++k) darkest = std::min(darkest, mean(ring.sectors[k], row, col));
        const float value = darkest - lumen;
        // The first fitting template sets best even when its value is negative, so a score can be
        // below zero.
        if (!any || value > best) best = value;
        any = true;
      }
      if (any) out[std::size_t(row) * samples.cols + col] = std::min(best / unit, kBestScore);
    }
  return out;
}

}  // namespace vt::nerve
