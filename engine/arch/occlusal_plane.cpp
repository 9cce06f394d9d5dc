// The occlusal plane: a robust weighted least-squares plane z = c0 + a x + b y through the
// means of 2 mm columns of points; and the jaw levels of points along a plane's normal.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "arch/geometry.h"
#include "resample/vec3_math.h"

namespace vt::arch {

namespace {

// Fewest columns a fit needs, both at the start and after each round of outlier rejection.
constexpr std::size_t kMinSamples = 20;

// A column's mean point, weighted by the number of points in the column.
struct Sample {
  Vec3 mean;
  double weight;
};

// Points are keyed to 2 mm squares by floor(x / 2) and floor(y / 2), so x = 2.0 and 3.9 share key
// 1 while -0.1 gets -1. Sorting the indices by key makes each column one contiguous run.
std::vector<Sample> column_samples(std::span<const Vec3> points) {
  std::vector<std::pair<int64_t, int64_t>> keys(points.size());
  for (std::size_t i = 0; i < points.size(); ++i)
    keys[i] = {int64_t(std::floor(points[i][0] / 2)), int64_t(std::floor(points[i][1] / 2))};
  std::vector<std::size_t> order(points.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  std::vector<Sample> samples;
  for (std::size_t run = 0; run < order.size();) {
    std::size_t end = run;
    Vec3 sum{0, 0, 0};
    while (end < order.size() && keys[order[end]] == keys[order[run]]) sum = vec3::add(sum, points[order[end++]]);
    const double count = double(end - run);
    // Columns of fewer than 3 points are dropped.
    if (count >= 3) samples.push_back({vec3::scale(sum, 1 / count), count});
    run = end;
  }
  return samples;
}

struct Fit {
  double c0, a, b;
};

double det3(const std::array<std::array<double, 3>, 3>& m) {
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// Builds the weighted normal equations for z = c0 + a x + b y from sums of products of the column
// means, then solves them by Cramer's rule.
std::optional<Fit> fit_plane(const std::vector<Sample>& samples) {
  double w = 0, x = 0, y = 0, xx = 0, xy = 0, yy = 0, z = 0, xz = 0, yz = 0;
  for (const auto& s : samples) {
    const double px = s.mean[0], py = s.mean[1], pz = s.mean[2], k = s.weight;
    w += k, x += k * px, y += k * py, xx += k * px * px, xy += k * px * py, yy += k * py * py;
    z += k * pz, xz += k * px * pz, yz += k * py * pz;
  }
  const std::array<std::array<double, 3>, 3> m{{{w, x, y}, {x, xx, xy}, {y, xy, yy}}};
  const double d = det3(m);
  // Written as !(>=) so that a NaN determinant is rejected too, as is a near-singular one, for
  // instance when all columns lie on one line.
  if (!(std::fabs(d) >= 1e-12)) return std::nullopt;
  const std::array<double, 3> rhs{z, xz, yz};
  std::array<double, 3> solution{};
  for (int column = 0; column < 3; ++column) {
    auto replaced = m;
    for (int row = 0; row < 3; ++row) replaced[row][column] = rhs[row];
    solution[column] = det3(replaced) / d;
  }
  return Fit{solution[0], solution[1], solution[2]};
}

// The residual is measured along z, not perpendicular to the plane.
double residual(const Fit& fit, const Sample& s) {
  return std::fabs(s.mean[2] - (fit.c0 + fit.a * s.mean[0] + fit.b * s.mean[1]));
}

}  // namespace

std::optional<Plane> occlusal_plane(std::span<const Vec3> points) {
  std::vector<Sample> kept = column_samples(points);
  if (kept.size() < kMinSamples) return std::nullopt;
  Fit fit{};
  // Up to three rounds: fit, then keep the columns within 2.5 times the median residual. The
  // median has a floor of 0.5 mm, so a median of 0.2 gives a limit of 1.25 mm and a median of 2
  // gives 5 mm.
  for (int round = 0; round < 3; ++round) {
    auto fitted = fit_plane(kept);
    if (!fitted) return std::nullopt;
    fit = *fitted;
    std::vector<double> residuals;
    for (const auto& s : kept) residuals.push_back(residual(fit, s));
    std::vector<double> sorted = residuals;
    // For an even count this takes the upper of the two middle values.
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    double median = sorted[sorted.size() / 2];
    if (std::isnan(median)) median = 0.5;
    const double limit = 2.5 * std::max(median, 0.5);
    std::vector<Sample> inside;
    for (std::size_t i = 0; i < kept.size(); ++i)
      if (residuals[i] <= limit) inside.push_back(kept[i]);
    // When rejection would leave fewer than 20 columns, the loop stops, and kept stays the set the
    // last fit came from.
    if (inside.size() < kMinSamples) break;
    kept = std::move(inside);
  }
  // The plane passes through the weighted mean x and y of the kept columns, at the fitted z there.
  // Its normal (-a, -b, 1) always points toward +z. w is positive because at least 20 columns
  // remain, each of weight 3 or more.
  double w = 0, mx = 0, my = 0;
  for (const auto& s : kept) w += s.weight, mx += s.weight * s.mean[0], my += s.weight * s.mean[1];
  mx /= w, my /= w;
  return Plane{{mx, my, fit.c0 + fit.a * mx + fit.b * my}, vec3::normalised({-fit.a, -fit.b, 1})};
}

std::optional<JawLevels> jaw_levels(std::span<const Vec3> points, const Plane& plane) {
  if (points.empty()) return std::nullopt;
  std::vector<double> heights(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) heights[i] = plane.height(points[i]);
  const auto [low_it, high_it] = std::minmax_element(heights.begin(), heights.end());
  const double lowest = *low_it, highest = *high_it;
  // Heights go into 0.5 mm bins from the lowest one. A range of 3 mm gives ceil(6) + 1 = 7 bins,
  // and the top height 3 lands in bin 6; the min below keeps every height in range.
  const std::size_t bins = std::size_t(std::max(std::ceil(2 * (highest - lowest)), 1.0)) + 1;
  std::vector<std::size_t> counts(bins, 0);
  for (double h : heights) counts[std::min(bins - 1, std::size_t(std::floor(2 * (h - lowest))))]++;
  const std::size_t fullest = std::size_t(std::max_element(counts.begin(), counts.end()) - counts.begin());
  // The bins above a quarter of the fullest bin's count set the span. The fullest bin always
  // passes because its count is at least 1, so first <= last.
  const double cut = 0.25 * double(counts[fullest]);
  std::size_t first = bins, last = 0;
  for (std::size_t b = 0; b < bins; ++b) {
    if (double(counts[b]) > cut) {
      first = std::min(first, b);
      last = b;
    }
  }
  // The outer levels are pulled 30 % of the span inward from its edges: a span from 0 to 10 gives
  // 3 and 7. The middle level is the lower edge of the fullest bin.
  const double low0 = lowest + 0.5 * double(first), high0 = lowest + 0.5 * double(last + 1);
  const double d = 0.3 * (high0 - low0);
  return JawLevels{low0 + d, lowest + 0.5 * double(fullest), high0 - d};
}

}  // namespace vt::arch
