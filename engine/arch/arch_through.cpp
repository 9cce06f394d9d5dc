// An arch through 2D points of a plane: median radii in 5 degree bins around a centre
// 12 mm behind the points, read from the patient's right (-110 degrees) to left (+110).
#include <algorithm>
#include <cmath>

#include "arch/geometry.h"
#include "resample/vec3_math.h"

namespace vt {

namespace {

// 44 bins over 220 degrees make each bin 5 degrees wide; the bin centre angle below relies on that
// width.
constexpr int kBins = 44;
constexpr double kHalfSpan = 110.0;  // degrees each side of straight ahead
constexpr double kDegree = M_PI / 180.0;

struct Bin {
  bool filled = false;
  double angle = 0, radius = 0;  // angle in radians
};

// Angles are measured from the direction of falling v, so theta 0 is a point straight out from the
// centre on the points' side. Points more than 5 mm past the centre the other way are dropped. For
// the bin, theta -110 maps to 0, 0 maps to 22, and +110 maps to 44, which is clamped to 43. A bin
// needs 4 radii to be filled and keeps their median, the upper one for an even count.
std::array<Bin, kBins> binned_radii(std::span<const std::array<double, 2>> points, double cu, double cv) {
  std::array<std::vector<double>, kBins> radii;
  for (const auto& p : points) {
    const double du = p[0] - cu, dv = cv - p[1];
    if (dv < -5) continue;
    const double theta = std::atan2(du, dv) / kDegree;
    if (std::fabs(theta) > kHalfSpan) continue;
    const int bin = std::min(int(std::floor((theta + kHalfSpan) / (2 * kHalfSpan) * kBins)), kBins - 1);
    radii[bin].push_back(std::sqrt(du * du + dv * dv));
  }
  std::array<Bin, kBins> bins;
  for (int b = 0; b < kBins; ++b) {
    auto& r = radii[b];
    if (r.size() < 4) continue;
    std::nth_element(r.begin(), r.begin() + r.size() / 2, r.end());
    bins[b] = {true, ((b + 0.5) * 5.0 - kHalfSpan) * kDegree, r[r.size() / 2]};
  }
  return bins;
}

// Mending runs left to right in place, so a replaced radius feeds the next bin's average. With
// neighbours 20 and 24 the average is 22; a radius of 28 is off by 6, more than 5.5, and becomes
// 22.
void mend_jumps(std::array<Bin, kBins>& bins) {
  for (int b = 1; b < kBins - 1; ++b) {
    if (!bins[b - 1].filled || !bins[b].filled || !bins[b + 1].filled) continue;
    const double a = (bins[b - 1].radius + bins[b + 1].radius) / 2;
    if (std::fabs(bins[b].radius - a) > 0.25 * a) bins[b].radius = a;
  }
}

}  // namespace

// At least 30 points and 6 filled bins are required; the centre is the points' mean moved 12 along
// +v.
std::optional<Arch> arch_through(std::span<const std::array<double, 2>> points, const Vec3& origin,
                                 const Vec3& e1, const Vec3& e2, const Vec3& normal) {
  if (points.size() < 30) return std::nullopt;
  double mu = 0, mv = 0;
  for (const auto& p : points) mu += p[0], mv += p[1];
  const double cu = mu / double(points.size()), cv = mv / double(points.size()) + 12;
  auto bins = binned_radii(points, cu, cv);
  mend_jumps(bins);
  std::vector<Bin> filled;
  for (const auto& b : bins)
    if (b.filled) filled.push_back(b);
  if (filled.size() < 6) return std::nullopt;
  Arch arch;
  arch.confidence = double(filled.size()) / kBins;
  arch.plane_normal = normal;
  // Up to 9 output points are taken at evenly spread filled bins, always including the first and
  // last. With 20 filled bins the indices are 0, 2, 4, 7, 9, 11, 14, 16 and 19. Because at least 6
  // bins are filled, m - 1 is never 0.
  const std::size_t m = std::min<std::size_t>(filled.size(), 9);
  Vec3 sum{0, 0, 0};
  for (std::size_t j = 0; j < m; ++j) {
    const Bin& b = filled[j * (filled.size() - 1) / (m - 1)];
    // This inverts the binning: du = r sin, dv = r cos, and v = cv - dv.
    const double u = cu + b.radius * std::sin(b.angle), v = cv - b.radius * std::cos(b.angle);
    Vec3 world = vec3::add(origin, vec3::add(vec3::scale(e1, u), vec3::scale(e2, v)));
    arch.points.push_back(world);
    sum = vec3::add(sum, world);
  }
  // The plane point is the mean of the output points, not of the input points.
  arch.plane_point = vec3::scale(sum, 1.0 / double(m));
  return arch;
}

// Each point is flattened to its e1 and e2 coordinates relative to the origin, and its distance
// along the normal is discarded.
std::optional<Arch> teeth_arch(std::span<const Vec3> points, const Vec3& origin, const Vec3& normal) {
  const auto frame = arch::InPlaneFrame::of(normal);
  std::vector<std::array<double, 2>> flat;
  flat.reserve(points.size());
  for (const auto& p : points) {
    const Vec3 d = vec3::sub(p, origin);
    flat.push_back({vec3::dot(frame.e1, d), vec3::dot(frame.e2, d)});
  }
  return arch_through(flat, origin, frame.e1, frame.e2, normal);
}

}  // namespace vt
