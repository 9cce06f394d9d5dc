// The bite-plane frame: heights, points dropped onto the plane, and arch positions.
#include <algorithm>
#include <cmath>
#include <limits>

#include "resample/vec3_math.h"
#include "segment/arch_frame.h"

namespace vt::teeth {

namespace {

// The squared distance; locate compares these directly, and callers take the square root only
// where they need a length in mm.
double distance2(const Point2& a, const Point2& b) {
  return (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]);
}

constexpr double kSample = 0.5;       // mm between samples of the spline
constexpr double kExtension = 25;     // mm the line runs on straight beyond each end
constexpr double kFrontBand = 10;     // mm behind the frontmost point
constexpr std::size_t kFewest = 100;  // points for a front

// The point at u along the centripetal Catmull-Rom segment from p1 to p2.
Point2 catmull_rom(const Point2& p0, const Point2& p1, const Point2& p2, const Point2& p3, double u) {
  // Centripetal knots: each interval is the square root of the chord length, so points 16 mm apart
  // give an interval of 4. The 1e-9 floor keeps coincident points from giving zero denominators
  // below.
  auto knot = [](const Point2& a, const Point2& b) { return std::max(std::sqrt(std::sqrt(distance2(a, b))), 1e-9); };
  const double t0 = 0, t1 = t0 + knot(p0, p1), t2 = t1 + knot(p1, p2), t3 = t2 + knot(p2, p3);
  // u = 0 lands on t1 and gives p1, u = 1 lands on t2 and gives p2, so the segment runs between
  // the middle two points.
  const double t = t1 + u * (t2 - t1);
  Point2 out;
  for (int c = 0; c < 2; ++c) {
    const double a1 = ((t1 - t) * p0[c] + (t - t0) * p1[c]) / (t1 - t0);
    const double a2 = ((t2 - t) * p1[c] + (t - t1) * p2[c]) / (t2 - t1);
    const double a3 = ((t3 - t) * p2[c] + (t - t2) * p3[c]) / (t3 - t2);
    const double b1 = ((t2 - t) * a1 + (t - t0) * a2) / (t2 - t0);
    const double b2 = ((t3 - t) * a2 + (t - t1) * a3) / (t3 - t1);
    out[c] = ((t2 - t) * b1 + (t - t1) * b2) / (t2 - t1);
  }
  return out;
}

std::optional<ArchLine> line_of(const ArchFrame& frame, const std::optional<std::vector<Vec3>>& curve,
                                const std::optional<Vec3>& front) {
  // A curve with fewer than two points gives no line.
  if (!curve || curve->size() < 2) return std::nullopt;
  std::vector<Point2> points;
  for (const auto& p : *curve) points.push_back(frame.drop(p));
  auto line = ArchLine::through(std::move(points));
  if (!line) return std::nullopt;
  // Without a front, the midline is half the total length, and that length includes both 25 mm
  // extensions.
  line->midline = front ? line->locate(frame.drop(*front)).first : line->length.back() / 2;
  return line;
}

}  // namespace

std::optional<ArchLine> ArchLine::through(std::vector<Point2> points) {
  // std::unique drops only consecutive duplicates, so neighbouring points always differ and beyond
  // never divides by a zero length.
  points.erase(std::unique(points.begin(), points.end()), points.end());
  if (points.size() < 2) return std::nullopt;
  // Towards the patient's left (+u follows +x).
  if (points.back()[0] < points.front()[0]) std::reverse(points.begin(), points.end());
  ArchLine line;
  const std::size_t n = points.size();
  // Each end continues straight for 25 mm, so teeth beyond the curve's last point keep their
  // own places along it.
  auto beyond = [](const Point2& end, const Point2& before) {
    const double dx = end[0] - before[0], dy = end[1] - before[1], length = std::hypot(dx, dy);
    return Point2{end[0] + kExtension * dx / length, end[1] + kExtension * dy / length};
  };
  // The order is the extension before the first point, then the points and spline samples, then
  // the extension past the last point.
  line.points.push_back(beyond(points.front(), points[1]));
  line.points.push_back(points.front());
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const Point2& p1 = points[i];
    const Point2& p2 = points[i + 1];
    // The ends continue straight: mirrored neighbours.
    const Point2 p0 = i > 0 ? points[i - 1] : Point2{2 * p1[0] - p2[0], 2 * p1[1] - p2[1]};
    const Point2 p3 = i + 2 < n ? points[i + 2] : Point2{2 * p2[0] - p1[0], 2 * p2[1] - p1[1]};
    // For example, p1 and p2 2.2 mm apart give ceil(4.4) = 5 pieces of 0.44 mm. The last piece is
    // set to p2 exactly, so rounding in catmull_rom never shifts a curve point.
    const int pieces = std::max(1, int(std::ceil(std::sqrt(distance2(p1, p2)) / kSample)));
    for (int k = 1; k <= pieces; ++k) line.points.push_back(k == pieces ? p2 : catmull_rom(p0, p1, p2, p3, double(k) / pieces));
  }
  line.points.push_back(beyond(points.back(), points[n - 2]));
  // length[0] is 0 and length[1] is 25, the first extension.
  line.length.assign(line.points.size(), 0);
  for (std::size_t i = 1; i < line.points.size(); ++i)
    line.length[i] = line.length[i - 1] + std::sqrt(distance2(line.points[i], line.points[i - 1]));
  if (line.length.back() <= 0) return std::nullopt;
  line.midline = line.length.back() / 2;
  return line;
}

std::optional<Vec3> front_of(std::span<const Vec3> points, const Plane& plane) {
  // With finite points the frontmost point always lies inside its own band, so count below is at
  // least 1.
  if (points.size() < kFewest) return std::nullopt;
  ArchFrame frame;
  frame.point = plane.point;
  frame.normal = vec3::normalised(plane.normal);
  const Vec3 x{1, 0, 0};
  // u is x with its component along the normal removed, and v = normal × u; this is the same frame
  // as ArchFrame::of.
  frame.u = vec3::normalised(vec3::sub(x, vec3::scale(frame.normal, vec3::dot(x, frame.normal))));
  frame.v = vec3::cross(frame.normal, frame.u);
  double mean[2] = {0, 0};
  std::vector<Point2> flat;
  flat.reserve(points.size());
  for (const auto& p : points) {
    flat.push_back(frame.drop(p));
    mean[0] += flat.back()[0], mean[1] += flat.back()[1];
  }
  mean[0] /= double(flat.size()), mean[1] /= double(flat.size());
  double uu = 0, uv = 0, vv = 0;
  for (const auto& q : flat) {
    const double du = q[0] - mean[0], dv = q[1] - mean[1];
    uu += du * du, uv += du * dv, vv += dv * dv;
  }
  // The principal axes; the one nearer the front-back direction (v) is the axis of symmetry.
  const double angle = 0.5 * std::atan2(2 * uv, uu - vv);
  Point2 axis{std::cos(angle), std::sin(angle)};
  if (std::fabs(axis[1]) < std::fabs(axis[0])) axis = {-axis[1], axis[0]};
  if (axis[1] < 0) axis = {-axis[0], -axis[1]};  // towards the back, like v
  double first = std::numeric_limits<double>::infinity();
  // After the sign flip the axis points backwards, so the smallest projection is the frontmost
  // one.
  for (const auto& q : flat) first = std::min(first, q[0] * axis[0] + q[1] * axis[1]);
  Vec3 sum{0, 0, 0};
  std::size_t count = 0;
  for (std::size_t i = 0; i < flat.size(); ++i)
    if (flat[i][0] * axis[0] + flat[i][1] * axis[1] <= first + kFrontBand) {
      // The sum uses the original 3-D points: flat[i] was dropped from points[i].
      sum = vec3::add(sum, points[i]);
      ++count;
    }
  return vec3::scale(sum, 1.0 / double(count));
}

std::pair<double, double> ArchLine::locate(const Point2& p) const {
  double best_position = 0, best = std::numeric_limits<double>::infinity();
  // Every segment is tried. The strict < below keeps the earlier segment on ties, and a line with
  // fewer than two points returns (0, infinity).
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const Point2& a = points[i];
    const Point2& b = points[i + 1];
    const double dx = b[0] - a[0], dy = b[1] - a[1], len2 = dx * dx + dy * dy;
    // A zero-length segment is treated as the point a.
    double t = len2 > 0 ? ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const Point2 q{a[0] + t * dx, a[1] + t * dy};
    const double d = distance2(p, q);
    // The arch position is interpolated within the segment's cumulative lengths.
    if (d < best) best = d, best_position = length[i] + t * (length[i + 1] - length[i]);
  }
  return {best_position, best};
}

ArchFrame ArchFrame::of(const ArchGeometry& geometry) {
  ArchFrame frame;
  frame.point = geometry.bite.point;
  frame.normal = vec3::normalised(geometry.bite.normal);
  const Vec3 x{1, 0, 0};
  frame.u = vec3::normalised(vec3::sub(x, vec3::scale(frame.normal, vec3::dot(x, frame.normal))));
  frame.v = vec3::cross(frame.normal, frame.u);
  // Both jaws share one frame; a jaw whose curve yields no line keeps nullopt.
  frame.lower = line_of(frame, geometry.lower_arch, geometry.lower_front);
  frame.upper = line_of(frame, geometry.upper_arch, geometry.upper_front);
  return frame;
}

// This is a signed distance in mm because the normal was normalised; it is positive on the side
// the normal points to.
double ArchFrame::height(const Vec3& p) const { return vec3::dot(normal, vec3::sub(p, point)); }

Point2 ArchFrame::drop(const Vec3& p) const {
  const Vec3 d = vec3::sub(p, point);
  return {vec3::dot(u, d), vec3::dot(v, d)};
}

}  // namespace vt::teeth
