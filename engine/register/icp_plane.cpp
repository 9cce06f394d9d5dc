// Point-to-plane ICP: each round solves the small rotation and translation that best move the
// closest source points along their target vertices' normals (6 x 6 normal equations).
#include <cmath>

#include "register/closest.h"
#include "resample/vec3_math.h"

namespace vt {

namespace {

// distance2 and source are the fields keep_closest orders and trims on; distance2 is the tree's
// own squared distance to the vertex.
struct PlanePair {
  float distance2;
  uint32_t source;
  Vec3 q, d, normal;  // moved source point, target vertex, its normal
};

using System = std::array<std::array<double, 7>, 6>;  // normal equations with the right side

// Gaussian elimination with partial pivoting; none when a pivot is below 1e-300.
std::optional<std::array<double, 6>> solve(System m) {
  // Forward elimination turns the 6 x 7 augmented copy into upper-triangular form, carrying the
  // right side in column 6 through every row swap.
  for (int col = 0; col < 6; ++col) {
    int pivot = col;
    for (int r = col + 1; r < 6; ++r)
      if (std::fabs(m[r][col]) > std::fabs(m[pivot][col])) pivot = r;
    // The negated test also rejects a NaN pivot, since NaN >= 1e-300 is false.
    if (!(std::fabs(m[pivot][col]) >= 1e-300)) return std::nullopt;
    std::swap(m[col], m[pivot]);
    for (int r = col + 1; r < 6; ++r) {
      const double f = m[r][col] / m[col][col];
      for (int c = col; c < 7; ++c) m[r][c] -= f * m[col][c];
    }
  }
  std::array<double, 6> x{};
  // Back substitution from the last row: each x[r] uses the already solved x[c] for c > r, and
  // m[r][r] is nonzero because every pivot passed the check.
  for (int r = 5; r >= 0; --r) {
    double sum = m[r][6];
    for (int c = r + 1; c < 6; ++c) sum -= m[r][c] * x[c];
    x[r] = sum / m[r][r];
  }
  return x;
}

// The tree's point index picks three floats of normals, so normals must hold three entries per
// target point; a vertex with an all-zero normal gives no plane and its source point is dropped.
std::vector<PlanePair> plane_pairs(std::span<const Vec3> source, const KdTree& target,
                                   std::span<const float> normals, const Rigid& pose) {
  std::vector<PlanePair> pairs;
  pairs.reserve(source.size());
  for (std::size_t i = 0; i < source.size(); ++i) {
    const Vec3f q = pose.apply_f32(source[i]);
    const auto found = target.nearest_id(q);
    if (!found) continue;
    const float* n = &normals[3 * std::size_t(found->index)];
    if (n[0] == 0 && n[1] == 0 && n[2] == 0) continue;
    pairs.push_back({found->distance2, uint32_t(i), {q[0], q[1], q[2]},
                     {found->position[0], found->position[1], found->position[2]}, {n[0], n[1], n[2]}});
  }
  return pairs;
}

// The small motion (rotation w about the kept points' centroid c, then translation tau).
struct Step {
  // w's direction is the rotation axis and its length the angle, as icp_plane reads them.
  Vec3 w, tau, c;
};

// For a small rotation w about c plus tau, ((w x (q - c)) + tau) . n equals w . ((q - c) x n) +
// tau . n, so each pair adds the row [a, n] with right side b, and summing outer products builds
// A^T A x = A^T b. Needs at least one pair, or the centroid divides by zero.
std::optional<Step> plane_step(const std::vector<PlanePair>& pairs) {
  Vec3 c{0, 0, 0};
  for (const PlanePair& p : pairs) c = vec3::add(c, p.q);
  c = vec3::scale(c, 1.0 / double(pairs.size()));
  System m{};
  for (const PlanePair& p : pairs) {
    const Vec3 a = vec3::cross(vec3::sub(p.q, c), p.normal);
    const double row[6] = {a[0], a[1], a[2], p.normal[0], p.normal[1], p.normal[2]};
    const double b = vec3::dot(vec3::sub(p.d, p.q), p.normal);
    for (int r = 0; r < 6; ++r) {
      for (int col = 0; col < 6; ++col) m[r][col] += row[r] * row[col];
      m[r][6] += row[r] * b;
    }
  }
  // A 1e-9 trace damping keeps the system solvable when all normals are parallel; a trace of 2000
  // adds 2e-6 to each diagonal entry.
  double trace = 0;
  for (int i = 0; i < 6; ++i) trace += m[i][i];
  for (int i = 0; i < 6; ++i) m[i][i] += 1e-9 * trace;
  const auto x = solve(m);
  if (!x) return std::nullopt;
  return Step{{(*x)[0], (*x)[1], (*x)[2]}, {(*x)[3], (*x)[4], (*x)[5]}, c};
}

}  // namespace

Match icp_plane(std::span<const Vec3> source, const KdTree& target, std::span<const float> target_normals,
                const Rigid& start, double overlap, int limit) {
  // At least six pairs are kept, one per unknown.
  const std::size_t k = closest::kept_count(overlap, source.size(), 6);
  Rigid pose = start;
  for (int round = 0; round < limit; ++round) {
    std::vector<PlanePair> pairs = plane_pairs(source, target, target_normals, pose);
    if (pairs.empty()) break;
    closest::keep_closest(pairs, k);
    const auto step = plane_step(pairs);
    if (!step) break;
    const double angle = std::sqrt(vec3::dot(step->w, step->w));
    // Rotating by |w| about w's unit direction makes the linear step an exact rotation; zero w
    // keeps the identity and avoids dividing by zero.
    const Mat3 q = angle > 0 ? axis_rotation(vec3::scale(step->w, 1 / angle), angle) : kIdentity3;
    pose = pose.turned(q, step->c);
    pose.translation = vec3::add(pose.translation, step->tau);
    // Stops once a step neither turns nor shifts measurably; otherwise runs to limit rounds.
    if (angle < 1e-9 && std::sqrt(vec3::dot(step->tau, step->tau)) < 1e-7) break;
  }
  return measured(source, target, pose, k);
}

}  // namespace vt
