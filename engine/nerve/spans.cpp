// A canal's segments with the gaps' ends made into vertices, each flagged when bridged.
#include <algorithm>
#include <cmath>

#include "nerve/nerve.h"
#include "resample/vec3_math.h"

namespace vt {

namespace {

constexpr double kTolerance = 1e-6;  // mm

// A segment counts as bridged only when it lies wholly inside a single gap, allowing 1e-6 mm of
// slack.
bool within_gap(const std::vector<std::pair<double, double>>& gaps, double from, double to) {
  for (const auto& [start, end] : gaps)
    if (start - kTolerance <= from && to <= end + kTolerance) return true;
  return false;
}

}  // namespace

// Example: points at arc lengths 0 and 10 with gap (3, 5) give points at 0, 3, 5 and 10, flagged
// false, true, false.
Canal::Spans Canal::spans() const {
  Spans out;
  if (points.empty()) return out;
  std::vector<double> cuts;
  for (const auto& [start, end] : gaps) cuts.push_back(start), cuts.push_back(end);
  std::sort(cuts.begin(), cuts.end());
  out.points.push_back(points.front());
  std::vector<double> at{0};  // arc length of each output point
  double s = 0;
  for (std::size_t i = 1; i < points.size(); ++i) {
    const Vec3 step = vec3::sub(points[i], points[i - 1]);
    const double l = std::sqrt(vec3::dot(step, step));
    for (double cut : cuts) {
      // Skips cuts that fall at a vertex, outside this segment, or not beyond the last point
      // added, so repeated cut values add no vertex.
      if (cut <= s + kTolerance || cut >= s + l - kTolerance || cut <= at.back() + kTolerance) continue;
      out.points.push_back(vec3::add(points[i - 1], vec3::scale(step, (cut - s) / l)));
      at.push_back(cut);
    }
    s += l;
    out.points.push_back(points[i]);
    at.push_back(s);
  }
  for (std::size_t i = 1; i < at.size(); ++i) out.bridged.push_back(within_gap(gaps, at[i - 1], at[i]));
  return out;
}

}  // namespace vt
