// Point set against point set: rigid poses, paired fits, iterative closest point and the
// search structures behind it. Scans are placed on each other here; against the CT see align.h.
//
// - `Rigid`: x -> R x + t, kept as the 12 numbers of records and answers (R row by row, then t)
//   and convertible to and from the application's column-major 4 x 4 placement matrices.
// - `fit_pairs`: least-squares rotation and translation of paired points (unit quaternions);
//   `fit_points`: the same for 1, 2 or more marker pairs from a start pose.
// - `KdTree` (exact nearest point) and `NearGrid` (one array lookup, approximate).
// - `icp` (trimmed point to point) and `icp_plane` (point to plane), both answering a `Match`:
//   the pose with delta (mean of the closest distances) and fitness (share closer than 1 mm).
// - `match_meshes`: automatic scan onto scan from 29 candidate starts; `region`, `best_fit` and
//   `match_regions`: scan onto scan from marks, painted regions or the whole surface.
// Positions of meshes are f32, three per vertex, as `Mesh` keeps them. Every answer is a pure
// function of its inputs; candidates fitted on the pool are gathered in order, so the number
// of threads never changes an answer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "volume/volume.h"

namespace vt {

using Vec3f = std::array<float, 3>;
using Mat3 = std::array<Vec3, 3>;  // rows

inline constexpr Mat3 kIdentity3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

Mat3 multiply(const Mat3& a, const Mat3& b);
Vec3 times(const Mat3& m, const Vec3& v);
double determinant(const Mat3& m);

// The 24 rotations among the signed permutation matrices: permutations (0,1,2), (0,2,1),
// (1,0,2), (1,2,0), (2,0,1), (2,1,0), each with sign patterns 0 to 7 (bit i negates row i),
// row i holding its signed 1 in column perm[i]; the improper ones left out.
std::vector<Mat3> axis_permutations();

// Rotation by `angle` radians about a unit axis (Rodrigues).
Mat3 axis_rotation(const Vec3& unit_axis, double angle);

// The rotation of least angle taking unit `from` onto unit `to`; for (anti)parallel vectors
// (|from x to| <= 1e-9) the identity or a half turn about an axis across `from`; the identity
// when either is zero.
Mat3 least_rotation(const Vec3& from, const Vec3& to);

struct Rigid {
  Mat3 rotation = kIdentity3;
  Vec3 translation{0, 0, 0};

  Vec3 apply(const Vec3& x) const;
  Vec3f apply_f32(const Vec3& x) const;  // the moved point in single precision
  // Turns by q about the point `pivot`: R <- q R, t <- q (t - pivot) + pivot.
  Rigid turned(const Mat3& q, const Vec3& pivot) const;
  Rigid inverse() const;
  Rigid after(const Rigid& first) const;  // this pose applied to what `first` gives

  // R row by row, then t.
  std::array<double, 12> numbers() const;
  static Rigid from_numbers(std::span<const double> twelve);
  // A 4 x 4 placement matrix in column order (element (r, c) at 4c + r).
  static Rigid from_placement(std::span<const double> sixteen);
  std::array<double, 16> placement() const;
};

// What a fit answers: the pose, delta (mm) and fitness (0 ... 1).
struct Match {
  Rigid pose;
  double delta = 0, fitness = 0;
  std::array<double, 14> numbers() const;  // pose (12), delta, fitness
};

// Delta when nothing could be measured.
inline constexpr double kNothingMeasured = std::numeric_limits<double>::max();

// Vertices 0, step, 2 step, ... with step = max(floor(n / max(limit, 1)), 1), as f64.
std::vector<Vec3> thin(std::span<const float> positions, std::size_t limit);

// Eigen decomposition of a symmetric 4 x 4 by cyclic Jacobi rotations (at most 64 sweeps,
// until the off-diagonal squares sum below 1e-22). Eigenvector i is column i of `vectors`.
struct Eigen4 {
  std::array<double, 4> values;
  std::array<std::array<double, 4>, 4> vectors;
};
Eigen4 jacobi4(std::array<std::array<double, 4>, 4> matrix);

// Axes of the points' covariance: 0 the strongest, 1 the next, 2 = axis 0 x axis 1.
std::array<Vec3, 3> principal_axes(std::span<const Vec3> points);

// The pose taking source[i] onto target[i] in the least-squares sense over the first
// min(sizes) pairs; none with fewer than 3 pairs.
std::optional<Rigid> fit_pairs(std::span<const Vec3> source, std::span<const Vec3> target);

// Marker pairs: one pair moves the start pose; two turn the start's line onto the target's
// and join the midpoints; three or more are a least-squares fit (the start is not used).
// None without pairs.
std::optional<Rigid> fit_points(std::span<const Vec3> source, std::span<const Vec3> target,
                                const Rigid& start);

// Exact nearest points: a balanced kd-tree split at the middle of the widest axis.
// O(n log n) to build; a lookup visits O(log n) nodes on well spread points.
class KdTree {
 public:
  explicit KdTree(std::span<const float> positions);  // three per point
  struct Nearest {
    uint32_t index;  // in the input
    Vec3f position;
    float distance2;
  };
  std::optional<Nearest> nearest_id(const Vec3f& q) const;
  std::size_t size() const { return points_.size(); }

 private:
  void build(std::span<const Vec3f> input, uint32_t lo, uint32_t hi);
  std::vector<Vec3f> points_;
  std::vector<uint32_t> ids_;
  std::vector<uint8_t> axes_;
};

// Approximate nearest points: every cell of a grid (1 mm cells, coarser when more than
// 8000000 would be needed) over the points' box widened by `margin` holds the point that
// claimed it or the one a flood from the claimed cells brought. Non-finite points are left
// out; without finite points the grid is empty and answers nothing.
class NearGrid {
 public:
  explicit NearGrid(std::span<const float> positions, double margin = 20);
  const Vec3f* lookup(const Vec3f& q) const;
  double cell() const { return cell_; }
  std::array<uint32_t, 3> dims() const { return dims_; }

  // The cell size for widened extents: 1 mm grown by 1.25 until the cells number at most
  // 8000000; none for extents that are not finite.
  static std::optional<double> cell_size(const Vec3& extents);

 private:
  std::vector<Vec3f> points_;
  std::vector<uint32_t> cells_;  // point index per cell
  Vec3 corner_{0, 0, 0};
  double cell_ = 1;
  std::array<uint32_t, 3> dims_{0, 0, 0};
};

// Trimmed point-to-point ICP: each round pairs every moved source point with its nearest
// target point, fits the closest k = clamp(floor(keep n), 3, max(n, 3)) pairs and stops when
// their mean distance changes by less than 0.0001 mm or after `limit` rounds. The answer is
// `measured` with the same k.
Match icp(std::span<const Vec3> source, const KdTree& target, const Rigid& start, double keep, int limit);

// Delta = mean of the k smallest source-to-target distances, fitness = share below 1 mm;
// delta kNothingMeasured and fitness 0 when nothing was measured.
Match measured(std::span<const Vec3> source, const KdTree& target, const Rigid& pose, std::size_t k);

// Point-to-plane ICP against the target vertices with their normals (a zero normal leaves the
// vertex out), over the closest k = clamp(floor(overlap n), 6, max(n, 6)) pairs, at most
// `limit` rounds; answers `measured` with that k.
Match icp_plane(std::span<const Vec3> source, const KdTree& target, std::span<const float> target_normals,
                const Rigid& start, double overlap, int limit);

// Automatic placement of source on target (both three floats per vertex) from the start pose,
// the 24 axis permutations and the 4 principal-axes alignments; none with fewer than 10
// vertices on either side.
std::optional<Match> match_meshes(std::span<const float> source, std::span<const float> target,
                                  const Rigid& start);

// The vertices (three floats each) that have a mark within `radius` (or, inverted, none);
// all of them when there are no marks.
std::vector<float> region(std::span<const float> vertices, std::span<const Vec3> marks, double radius,
                          bool invert);

// Whole-surface best fit of a source already near the placed target: point-to-plane ICP over
// the share of the source within 1 mm of it; none when 5 points or fewer are that close.
std::optional<Match> best_fit(std::span<const float> source, std::span<const float> placed_target,
                              std::span<const float> target_normals, const Rigid& start);

// Scan onto scan from marks. The target's vertices, normals and marks are in the placed
// target frame; the source's in its own.
struct RegionMatch {
  std::span<const float> source, target, target_normals;
  std::span<const Vec3> source_marks, target_marks;
  double radius = 0;
  bool invert_source = false, invert_target = false;
  bool pairs = false;
  Rigid start;
};
// Without marks and with pairs: `best_fit`. Otherwise the marked regions: `match_meshes` of
// them, or with pairs the marks' fit refined by ICP over the regions (delta NaN, fitness 0
// when a region holds fewer than 3 vertices). None when nothing could be fitted.
std::optional<Match> match_regions(const RegionMatch& request);

}  // namespace vt
