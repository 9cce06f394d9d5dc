// parse_sculpt and outline_mask: the outlines of a sculpt, read from their record and
// filled into a mask of the view's pixels.
#include <algorithm>
#include <cmath>

#include "voi/voi.h"

namespace vt {

namespace {

constexpr double kLargestView = 8192;

// A count at `at` in the record, truncated, when it is not negative and `per` numbers per
// unit fit in what follows `after`.
bool read_count(std::span<const double> record, std::size_t at, std::size_t per, std::size_t after,
                std::size_t& count) {
  const double value = std::trunc(record[at]);
  const std::size_t left = record.size() - std::min(after, record.size());
  if (!(value >= 0) || value * double(per) > double(left)) return false;
  count = std::size_t(value);
  return true;
}

// The x positions where an outline's edges cross the horizontal line at `y`, sorted.
std::vector<double> crossings(const std::vector<std::array<double, 2>>& outline, double y) {
  std::vector<double> xs;
  for (std::size_t i = 0; i < outline.size(); ++i) {
    const auto& [x0, y0] = outline[i];
    const auto& [x1, y1] = outline[(i + 1) % outline.size()];
    if ((y0 <= y) != (y1 <= y)) xs.push_back(x0 + (y - y0) * (x1 - x0) / (y1 - y0));
  }
  std::sort(xs.begin(), xs.end());
  return xs;
}

}  // namespace

Outcome<SculptView> parse_sculpt(std::span<const double> record) {
  constexpr std::size_t kHead = 20;
  if (record.size() < kHead) return kSculptMalformed;
  if (!std::all_of(record.begin(), record.end(), [](double v) { return std::isfinite(v); }))
    return kSculptMalformed;
  SculptView view;
  std::copy(record.begin(), record.begin() + 16, view.view_projection.begin());
  const double width = record[16], height = record[17];
  if (!(width >= 1 && width <= kLargestView && height >= 1 && height <= kLargestView)) return kSculptMalformed;
  view.width = uint32_t(width);
  view.height = uint32_t(height);
  view.invert = record[18] != 0;
  std::size_t outlines = 0;
  if (!read_count(record, 19, 1, kHead, outlines)) return kSculptMalformed;
  std::size_t next = kHead + outlines;
  view.outlines.resize(outlines);
  for (std::size_t i = 0; i < outlines; ++i) {
    std::size_t points = 0;
    if (!read_count(record, kHead + i, 2, next, points)) return kSculptMalformed;
    auto& outline = view.outlines[i];
    outline.reserve(points);
    for (std::size_t p = 0; p < points; ++p, next += 2) outline.push_back({record[next], record[next + 1]});
  }
  if (next != record.size()) return kSculptMalformed;
  return view;
}

std::vector<uint8_t> outline_mask(const SculptView& view) {
  const std::size_t width = view.width;
  std::vector<uint8_t> mask(width * view.height, 0);
  for (uint32_t y = 0; y < view.height; ++y) {
    uint8_t* row = mask.data() + y * width;
    for (const auto& outline : view.outlines) {
      if (outline.size() < 3) continue;
      const std::vector<double> xs = crossings(outline, y + 0.5);
      for (std::size_t k = 0; k + 1 < xs.size(); k += 2) {
        auto pixel = [&](double x) { return std::clamp(std::ceil(x - 0.5), 0.0, double(width)); };
        std::fill(row + std::size_t(pixel(xs[k])), row + std::size_t(pixel(xs[k + 1])), uint8_t(1));
      }
    }
  }
  return mask;
}

}  // namespace vt
