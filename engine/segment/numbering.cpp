// Typical tooth widths along the arch and the numbering of a quadrant's teeth: the positions
// whose typical centres, scaled by 0.85 ... 1.15, best fit the teeth's distances from the midline.
#include <algorithm>
#include <cmath>
#include <limits>

#include "segment/segment.h"

namespace vt {

namespace {

// Typical upper widths in mm for positions 1 to 8 from the midline.
constexpr std::array<double, 8> kUpper{8.5, 6.5, 7.5, 7.0, 6.5, 10.0, 9.0, 8.5};
constexpr std::array<double, 8> kLower{5.0, 5.5, 7.0, 7.0, 7.0, 11.0, 10.5, 10.0};
constexpr std::size_t kPositions = 8;

}  // namespace

const std::array<double, 8>& ToothWidths::of(bool upper) { return upper ? kUpper : kLower; }

// Walks the cumulative widths. For the upper jaw at distance 16, the ends 8.5 and 15 are passed
// and 22.5 is not, so the answer is 7.5. Distances beyond the seventh end get the eighth width.
double ToothWidths::expected(bool upper, double distance) {
  const auto& widths = of(upper);
  double end = 0;
  for (std::size_t i = 0; i + 1 < kPositions; ++i) {
    end += widths[i];
    if (distance < end) return widths[i];
  }
  return widths[kPositions - 1];
}

// Each whole width counts as one tooth and a partial width counts as its fraction; the eighth
// position takes all that is left. For the upper jaw at 10 mm, 8.5 gives 1, then 1.5 / 6.5 ≈ 0.23,
// so the result is 1.23.
double ToothWidths::teeth_to(bool upper, double distance) {
  const auto& widths = of(upper);
  double left = std::fabs(distance), teeth = 0;
  for (std::size_t i = 0; i < kPositions && left > 0; ++i) {
    const double part = i + 1 < kPositions ? std::min(left, widths[i]) : left;
    teeth += part / widths[i];
    left -= part;
  }
  return distance < 0 ? -teeth : teeth;
}

// Inverse of teeth_to. For the upper jaw, 1.23 teeth gives 8.5 + 0.23 × 6.5 ≈ 10.0.
double ToothWidths::distance_at(bool upper, double teeth) {
  const auto& widths = of(upper);
  double left = std::fabs(teeth), distance = 0;
  for (std::size_t i = 0; i < kPositions && left > 0; ++i) {
    const double part = i + 1 < kPositions ? std::min(left, 1.0) : left;
    distance += part * widths[i];
    left -= part;
  }
  return teeth < 0 ? -distance : distance;
}

std::vector<int> positions(bool upper, std::span<const double> distances) {
  const std::size_t teeth = std::min(distances.size(), kPositions);
  if (teeth == 0) return {};
  const auto& widths = ToothWidths::of(upper);
  std::array<double, kPositions> centre{};
  double before = 0;
  for (std::size_t p = 0; p < kPositions; ++p) {
    // The midpoint of each position; for the upper jaw these start 4.25, 11.75, 18.75.
    centre[p] = before + widths[p] / 2;
    before += widths[p];
  }
  constexpr double kInf = std::numeric_limits<double>::infinity();
  double best_sum = kInf;
  std::vector<int> best;
  // cost[t][p]: the smallest sum for teeth 0 ... t with tooth t at position p.
  std::vector<std::array<double, kPositions>> cost(teeth);
  std::vector<std::array<int, kPositions>> from(teeth);
  // Tries 31 scales, from 0.85 to 1.15 in steps of 0.01.
  for (int k = 0; k <= 30; ++k) {
    const double f = 0.85 + 0.01 * k;
    for (std::size_t t = 0; t < teeth; ++t)
      for (std::size_t p = 0; p < kPositions; ++p) {
        const double miss = distances[t] - f * centre[p];
        double previous = t == 0 ? 0 : kInf;
        int previous_at = -1;
        // Positions strictly increase with the tooth: tooth t at position p needs tooth t - 1 at
        // some q < p. With no such q, the cost stays infinite.
        for (std::size_t q = 0; t > 0 && q < p; ++q)
          if (cost[t - 1][q] < previous) previous = cost[t - 1][q], previous_at = int(q);
        cost[t][p] = previous + miss * miss;
        from[t][p] = previous_at;
      }
    std::size_t last = 0;
    for (std::size_t p = 1; p < kPositions; ++p)
      if (cost[teeth - 1][p] < cost[teeth - 1][last]) last = p;
    // The strict comparison keeps the earliest scale on ties.
    if (!(cost[teeth - 1][last] < best_sum)) continue;
    best_sum = cost[teeth - 1][last];
    best.assign(teeth, 0);
    int p = int(last);
    // Backtracks through from, writing 1-based positions.
    for (std::size_t t = teeth; t-- > 0;) {
      best[t] = p + 1;
      p = from[t][std::size_t(p)];
    }
  }
  return best;
}

}  // namespace vt
