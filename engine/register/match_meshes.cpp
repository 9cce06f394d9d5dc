// Automatic scan-to-scan placement: 29 candidate starts fitted coarsely on a grid lookup, the
// best refined by trimmed ICP against the exact nearest points.
#include "base/pool.h"
#include "register/closest.h"
#include "resample/vec3_math.h"

namespace vt {

namespace {

// Targets for the sampling strides below: about 60000 target points are kept, and the coarse fits
// use about 1500 source points.
constexpr std::size_t kSourceSample = 6000;
constexpr std::size_t kTargetSample = 60000;
constexpr std::size_t kCoarseSample = 1500;

Vec3 centroid(std::span<const Vec3> points) {
  Vec3 sum{0, 0, 0};
  for (const Vec3& p : points) sum = vec3::add(sum, p);
  // An empty span gives the origin, as the divisor is at least 1.
  return vec3::scale(sum, 1.0 / double(std::max<std::size_t>(points.size(), 1)));
}

// R = sum over k of s_k d_k a_k^T for the sign patterns giving a proper rotation.
std::vector<Mat3> principal_alignments(std::span<const Vec3> source, std::span<const Vec3> target) {
  // Each sign pattern maps source axis k onto plus or minus target axis k; patterns whose
  // determinant is not positive are reflections and are dropped.
  const auto a = principal_axes(source), d = principal_axes(target);
  std::vector<Mat3> rotations;
  for (int signs = 0; signs < 8; ++signs) {
    Mat3 m{};
    for (int k = 0; k < 3; ++k) {
      const double s = (signs >> k) & 1 ? -1 : 1;
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[r][c] += s * d[k][r] * a[k][c];
    }
    if (determinant(m) > 0) rotations.push_back(m);
  }
  return rotations;
}

// The given start comes first, then each axis permutation and principal alignment, each translated
// by ct - R cs so the source centroid lands on the target centroid.
std::vector<Rigid> candidates(std::span<const Vec3> source, std::span<const Vec3> target, const Rigid& start) {
  const Vec3 cs = centroid(source), ct = centroid(target);
  std::vector<Rigid> starts{start};
  auto centred = [&](const Mat3& r) { return Rigid{r, vec3::sub(ct, times(r, cs))}; };
  for (const Mat3& r : axis_permutations()) starts.push_back(centred(r));
  for (const Mat3& r : principal_alignments(source, target)) starts.push_back(centred(r));
  return starts;
}

// Keeps every step-th xyz triple: 180000 target points give step 3, keeping points 0, 3, 6 and so
// on, 60000 in all.
std::vector<float> every_nth(std::span<const float> positions, std::size_t step) {
  std::vector<float> kept;
  for (std::size_t i = 0; 3 * i < positions.size(); i += step)
    kept.insert(kept.end(), positions.begin() + 3 * i, positions.begin() + 3 * i + 3);
  return kept;
}

// Turns the grid's pointer answer into the optional that the closest routines expect.
struct GridLookup {
  const NearGrid& grid;
  std::optional<Vec3f> operator()(const Vec3f& q) const {
    const Vec3f* found = grid.lookup(q);
    if (!found) return std::nullopt;
    return *found;
  }
};

}  // namespace

std::optional<Match> match_meshes(std::span<const float> source, std::span<const float> target,
                                  const Rigid& start) {
  const std::size_t source_count = source.size() / 3, target_count = target.size() / 3;
  // Fewer than ten points on either side gives no match.
  if (source_count < 10 || target_count < 10) return std::nullopt;
  const std::vector<Vec3> sample = thin(source, kSourceSample);
  const std::vector<float> target_sample = every_nth(target, std::max<std::size_t>(target_count / kTargetSample, 1));
  const std::vector<Vec3> target_points = thin(target_sample, target_sample.size() / 3);
  const std::vector<Rigid> starts = candidates(sample, target_points, start);

  std::vector<Vec3> coarse;
  // A 6000-point sample gives stride 4 and 1500 coarse points; samples under 3000 points use
  // stride 1.
  const std::size_t coarse_step = std::max<std::size_t>(sample.size() / kCoarseSample, 1);
  for (std::size_t i = 0; i < sample.size(); i += coarse_step) coarse.push_back(sample[i]);
  const NearGrid grid(target_sample);
  const std::size_t k = closest::kept_count(0.6, coarse.size(), 3);
  // Each start is fitted on its own, for at most 25 rounds keeping 60 percent of pairs; all starts
  // share the grid only through its const lookup.
  const auto fits = parallel_map<Match>(starts.size(), [&](std::size_t i) {
    const GridLookup lookup{grid};
    return closest::measure(coarse, lookup, closest::icp_pose(coarse, lookup, starts[i], k, 25), k);
  });
  std::size_t winner = 0;
  // The smallest trimmed mean distance wins, and ties keep the earlier start, so the given start
  // wins a tie.
  for (std::size_t i = 1; i < fits.size(); ++i)
    if (fits[i].delta < fits[winner].delta) winner = i;
  // The winner is refined against exact nearest points of the same target sample, with the full
  // source sample, 70 percent kept and up to 60 rounds.
  return icp(sample, KdTree(target_sample), fits[winner].pose, 0.7, 60);
}

}  // namespace vt
