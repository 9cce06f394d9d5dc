// Scan onto scan from what the user marked: regions around marks or painted points, paired
// marks refined over their regions, and the whole-surface best fit of a scan already near.
#include <algorithm>
#include <cmath>

#include "register/register.h"
#include "resample/vec3_math.h"

namespace vt {

namespace {

// Places a source scan on a target from a RegionMatch: pairs without marks fit the whole surface
// with best_fit. Otherwise region cuts each scan to the vertices near its marks (or, inverted, the
// rest), and the cuts go to match_meshes or, with pairs, to a marker fit refined by ICP. Marks are
// sorted by x once per region call, so near_a_mark searches only an x band.
constexpr std::size_t kSourceSample = 6000;

// Whether a mark lies within the radius of p; the marks are sorted by x.
bool near_a_mark(const Vec3& p, std::span<const Vec3> marks, double radius) {
  const double reach = std::fabs(radius);
  // Binary search to the first mark with x >= p.x - reach; any mark before it is too far away in x
  // alone.
  auto first = std::lower_bound(marks.begin(), marks.end(), p[0] - reach,
                                [](const Vec3& m, double x) { return m[0] < x; });
  for (auto m = first; m != marks.end() && (*m)[0] <= p[0] + reach; ++m) {
    const Vec3 d = vec3::sub(*m, p);
    // Squared distances are compared, and a mark exactly on the radius counts.
    if (vec3::dot(d, d) <= radius * radius) return true;
  }
  return false;
}

std::optional<Match> paired_marks(const RegionMatch& r, std::span<const float> source_region,
                                  std::span<const float> target_region) {
  const auto fitted = fit_points(r.source_marks, r.target_marks, r.start);
  if (!fitted) return std::nullopt;
  // Nine floats are three vertices; smaller regions answer the marker fit unmeasured.
  if (source_region.size() < 9 || target_region.size() < 9) return Match{*fitted, NAN, 0};
  // Keeps the closest 80% of pairs for at most 40 rounds.
  return icp(thin(source_region, kSourceSample), KdTree(target_region), *fitted, 0.8, 40);
}

}  // namespace

std::vector<float> region(std::span<const float> vertices, std::span<const Vec3> marks, double radius,
                          bool invert) {
  if (marks.empty()) return {vertices.begin(), vertices.end()};
  std::vector<Vec3> sorted(marks.begin(), marks.end());
  std::sort(sorted.begin(), sorted.end(), [](const Vec3& a, const Vec3& b) { return a[0] < b[0]; });
  std::vector<float> kept;
  for (std::size_t i = 0; 3 * i + 2 < vertices.size(); ++i) {
    const Vec3 p{vertices[3 * i], vertices[3 * i + 1], vertices[3 * i + 2]};
    // The comparison with invert keeps near vertices normally and far ones when inverted.
    if (near_a_mark(p, sorted, radius) != invert)
      kept.insert(kept.end(), vertices.begin() + 3 * i, vertices.begin() + 3 * i + 3);
  }
  return kept;
}

std::optional<Match> best_fit(std::span<const float> source, std::span<const float> placed_target,
                              std::span<const float> target_normals, const Rigid& start) {
  const std::vector<Vec3> sample = thin(source, kSourceSample);
  const KdTree tree(placed_target);
  std::size_t close = 0;
  for (const Vec3& p : sample) {
    const auto found = tree.nearest_id(start.apply_f32(p));
    if (found && found->distance2 <= 1) ++close;
  }
  if (close <= 5) return std::nullopt;
  // The close share becomes the overlap: if 4500 of 6000 sampled points lie within 1 mm, the
  // closest 75% of pairs are fitted.
  return icp_plane(sample, tree, target_normals, start, double(close) / double(sample.size()), 60);
}

std::optional<Match> match_regions(const RegionMatch& r) {
  if (r.source_marks.empty() && r.target_marks.empty() && r.pairs)
    return best_fit(r.source, r.target, r.target_normals, r.start);
  const std::vector<float> source_region = region(r.source, r.source_marks, r.radius, r.invert_source);
  const std::vector<float> target_region = region(r.target, r.target_marks, r.radius, r.invert_target);
  if (!r.pairs) return match_meshes(source_region, target_region, r.start);
  return paired_marks(r, source_region, target_region);
}

}  // namespace vt
