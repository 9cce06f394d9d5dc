// Jaw band tracing: from a seed, walk both ways along the middle of a connected band of set
// pixels, 4 pixels a step, re-centring each step on the band's cross-section, and count the
// cross-sections too wide to centre on.
#include <algorithm>
#include <cmath>
#include <deque>

#include "arch/tracing.h"
#include "base/pool.h"
#include "resample/vec3_math.h"

namespace vt::arch {

namespace {

constexpr int kSide = kImageSide;
constexpr int kReach = 30;     // pixels each side of a cross-section's centre
constexpr int kMaxSteps = 120;
constexpr double kStep = 4;    // pixels
constexpr std::size_t kMinPath = 15;
// A jaw's band reaches well to both sides of its front; a trace that turns back on itself
// (a skull's fold, a vertebra) stays within this many pixels of the start across.
constexpr double kMinSideReach = 30;  // 15 mm

using Pixel = std::array<double, 2>;

std::vector<uint8_t> render(const ImagePlane& plane, const std::function<bool(const Vec3&)>& is_set) {
  std::vector<uint8_t> image(std::size_t(kSide) * kSide, 0);
  parallel_for(kSide, 8, [&](std::size_t begin, std::size_t end) {
    for (std::size_t j = begin; j < end; ++j)
      for (int i = 0; i < kSide; ++i) image[j * kSide + i] = is_set(plane.world(i, double(j))) ? 1 : 0;
  });
  return image;
}

std::optional<std::size_t> nearest_set(const std::vector<uint8_t>& image, const Pixel& target) {
  std::optional<std::size_t> best;
  double best_distance = 0;
  for (std::size_t p = 0; p < image.size(); ++p) {
    if (!image[p]) continue;
    const double di = double(p % kSide) - target[0], dj = double(p / kSide) - target[1];
    const double distance = di * di + dj * dj;
    if (!best || distance < best_distance) best = p, best_distance = distance;
  }
  return best;
}

std::vector<uint8_t> component(const std::vector<uint8_t>& image, std::size_t seed) {
  std::vector<uint8_t> region(image.size(), 0);
  std::deque<std::size_t> queue{seed};
  region[seed] = 1;
  while (!queue.empty()) {
    const std::size_t p = queue.front();
    queue.pop_front();
    const int i = int(p % kSide), j = int(p / kSide);
    for (int dj = -1; dj <= 1; ++dj)
      for (int di = -1; di <= 1; ++di) {
        const int ni = i + di, nj = j + dj;
        if (ni < 0 || nj < 0 || ni >= kSide || nj >= kSide) continue;
        const std::size_t q = std::size_t(nj) * kSide + ni;
        if (image[q] && !region[q]) region[q] = 1, queue.push_back(q);
      }
  }
  return region;
}

// The region's run through q along d: the offset of its middle, and whether it reaches the
// end of the section on a side.
struct Section {
  double middle;
  bool wide;
};

std::optional<Section> section(const std::vector<uint8_t>& region, const Pixel& q, const Pixel& d) {
  std::optional<int> first, last;
  for (int t = -kReach; t <= kReach; ++t) {
    const long i = std::lround(q[0] + t * d[0]), j = std::lround(q[1] + t * d[1]);
    if (i < 0 || j < 0 || i >= kSide || j >= kSide || !region[std::size_t(j) * kSide + i]) continue;
    if (!first) first = t;
    last = t;
  }
  if (!first) return std::nullopt;
  return Section{(*first + *last) / 2.0, *first == -kReach || *last == kReach};
}

struct Trace {
  std::vector<Pixel> points;
  std::size_t wide = 0;  // sections that reached their ends
};

Trace trace(const std::vector<uint8_t>& region, const Pixel& start, Pixel d) {
  Trace walked{{start}};
  auto& points = walked.points;
  for (int step = 0; step < kMaxSteps; ++step) {
    const Pixel& last = points.back();
    const Pixel candidate{last[0] + kStep * d[0], last[1] + kStep * d[1]};
    const Pixel across{-d[1], d[0]};
    const auto cut = section(region, candidate, across);
    if (!cut) break;
    walked.wide += cut->wide ? 1 : 0;
    const Pixel next{candidate[0] + cut->middle * across[0], candidate[1] + cut->middle * across[1]};
    const Pixel& back = points[points.size() - std::min<std::size_t>(3, points.size())];
    const double di = next[0] - back[0], dj = next[1] - back[1], length = std::hypot(di, dj);
    points.push_back(next);
    if (length == 0) break;
    d = {di / length, dj / length};
  }
  return walked;
}

std::vector<Pixel> smoothed(const std::vector<Pixel>& path) {
  std::vector<Pixel> out(path.size());
  const long n = long(path.size());
  for (long i = 0; i < n; ++i) {
    double si = 0, sj = 0;
    long taken = 0;
    for (long k = std::max(0L, i - 2); k <= std::min(n - 1, i + 2); ++k, ++taken) si += path[k][0], sj += path[k][1];
    out[i] = {si / double(taken), sj / double(taken)};
  }
  return out;
}

}  // namespace

Vec3 ImagePlane::world(double i, double j) const {
  return vec3::add(centre, vec3::add(vec3::scale(frame.e1, kPixel * i - 90), vec3::scale(frame.e2, kPixel * j - 90)));
}

std::optional<Band> jaw_band(const ImagePlane& plane, const std::function<bool(const Vec3&)>& is_set, const Vec3& seed) {
  const auto image = render(plane, is_set);
  const Vec3 s = vec3::sub(seed, plane.centre);
  const Pixel target{2 * (vec3::dot(plane.frame.e1, s) + 90), 2 * (vec3::dot(plane.frame.e2, s) + 90)};
  const auto seed_pixel = nearest_set(image, target);
  if (!seed_pixel) return std::nullopt;
  const auto region = component(image, *seed_pixel);
  const Pixel seed_at{double(*seed_pixel % kSide), double(*seed_pixel / kSide)};
  const auto across_seed = section(region, seed_at, {0, 1});
  if (!across_seed) return std::nullopt;
  const Pixel start{seed_at[0], seed_at[1] + across_seed->middle};
  // Towards -e1 (the patient's right) first, so the joined path runs right to left.
  const auto right = trace(region, start, {-1, 0});
  const auto left = trace(region, start, {1, 0});
  std::vector<Pixel> joined(right.points.rbegin(), right.points.rend());
  joined.insert(joined.end(), left.points.begin() + 1, left.points.end());
  if (joined.size() < kMinPath) return std::nullopt;
  if (joined.front()[0] > start[0] - kMinSideReach || joined.back()[0] < start[0] + kMinSideReach) return std::nullopt;
  Band band;
  for (const auto& p : smoothed(joined)) band.path.push_back(plane.world(p[0], p[1]));
  band.wide_share = double(right.wide + left.wide) / double(joined.size() - 1);
  return band;
}

}  // namespace vt::arch
