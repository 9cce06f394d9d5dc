// One scan placed in the CBCT from its jaw's arch: 192 trial orientations, each tried at a grid
// of positions around the arch's middle and along the arch, the best 16 climbed on the CT's
// edges and the best of those climbed finely.
#include <algorithm>
#include <cmath>

#include "align/align.h"
#include "base/pool.h"
#include "resample/resample.h"
#include "resample/vec3_math.h"

namespace vt {

namespace {

constexpr double kGrid = 6;         // mm between trial positions
constexpr double kBand = 8;         // mm of occlusal band the trial positions are centred on
constexpr double kArchStep = 8;     // mm of arc between anchors along the arch
constexpr double kCoarseH = 2.5;    // mm either side of the surface when scoring trials
constexpr std::size_t kRescored = 8, kClimbed = 16;

// The target's frame: unit normal n, two directions across it, and the arch's middle.
struct Frame {
  Vec3 n, u, w, middle;

  static Frame of(const Target& target) {
    Frame f;
    f.n = vec3::normalised(target.normal);
    const Vec3 auxiliary = std::fabs(f.n[0]) < 0.9 ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
    f.u = vec3::normalised(vec3::cross(f.n, auxiliary));
    f.w = vec3::cross(f.n, f.u);
    f.middle = {0, 0, 0};
    for (const Vec3& p : target.points) f.middle = vec3::add(f.middle, p);
    f.middle = vec3::scale(f.middle, 1.0 / double(target.points.size()));
    return f;
  }
};

// The six axis orientations with distinct third rows, then the two least turns of the scan's
// own plane normal (either way up) onto the target's normal.
std::vector<Mat3> base_orientations(const Oriented& sample, const Vec3& n) {
  std::vector<Mat3> bases;
  for (const Mat3& m : axis_permutations()) {
    const bool seen = std::any_of(bases.begin(), bases.end(), [&](const Mat3& b) { return b[2] == m[2]; });
    if (!seen) bases.push_back(m);
  }
  const double root14 = std::sqrt(14.0);
  const Vec3 m = plane_normal_of(sample.positions, {1 / root14, 2 / root14, 3 / root14});
  bases.push_back(least_rotation(m, n));
  bases.push_back(least_rotation(vec3::scale(m, -1), n));
  return bases;
}

struct Anchor {
  Vec3 point;
  int half_range;
};

std::vector<Anchor> anchors(const Target& target, const Frame& frame) {
  std::vector<Anchor> out{{frame.middle, 3}};
  const Polyline arch(target.points);
  for (double s = 0; s <= arch.length(); s += kArchStep) out.push_back({arch.at(s), 1});
  return out;
}

// The centroid of the turned sample's occlusal band: the lowest 8 mm for an upper scan (its
// teeth point down the target's normal), the highest for a lower one, all of a bite.
Vec3 occlusal_centre(const Oriented& sample, const Mat3& turn, const Vec3& n, JawKind jaw) {
  std::vector<Vec3> turned;
  std::vector<double> heights;
  for (const Vec3& p : sample.positions) {
    turned.push_back(times(turn, p));
    heights.push_back(vec3::dot(n, turned.back()));
  }
  const double low = *std::min_element(heights.begin(), heights.end());
  const double high = *std::max_element(heights.begin(), heights.end());
  Vec3 sum{0, 0, 0};
  std::size_t count = 0;
  for (std::size_t i = 0; i < turned.size(); ++i) {
    const bool in_band = jaw == JawKind::upper   ? heights[i] <= low + kBand
                         : jaw == JawKind::lower ? heights[i] >= high - kBand
                                                 : true;
    if (!in_band) continue;
    sum = vec3::add(sum, turned[i]);
    ++count;
  }
  return vec3::scale(sum, 1.0 / double(count));
}

struct Samples {
  Oriented coarse, medium, fine, finest;  // 60, 300, 1200 and 4000 points
};

// One trial orientation: the best of its positions, scored on 60 points and re-scored on 300.
Scored best_position(const Volume& volume, const Samples& samples, const Mat3& turn, const Frame& frame,
                     const std::vector<Anchor>& places, JawKind jaw) {
  const Vec3 centre = occlusal_centre(samples.medium, turn, frame.n, jaw);
  const int lowest = jaw == JawKind::lower ? 0 : -4, highest = jaw == JawKind::upper ? 0 : 4;
  std::vector<Scored> tried;
  for (const Anchor& anchor : places)
    for (int i = -anchor.half_range; i <= anchor.half_range; ++i)
      for (int j = -anchor.half_range; j <= anchor.half_range; ++j)
        for (int k = lowest; k <= highest; ++k) {
          Vec3 t = vec3::sub(anchor.point, centre);
          t = vec3::add(t, vec3::scale(frame.u, kGrid * i));
          t = vec3::add(t, vec3::scale(frame.w, kGrid * j));
          t = vec3::add(t, vec3::scale(frame.n, kGrid * k));
          const Rigid pose{turn, t};
          tried.push_back({pose, agreement(volume, samples.coarse, pose, kCoarseH)});
        }
  std::stable_sort(tried.begin(), tried.end(), [](const Scored& a, const Scored& b) { return a.score > b.score; });
  Scored best{tried[0].pose, agreement(volume, samples.medium, tried[0].pose, kCoarseH)};
  for (std::size_t i = 1; i < std::min(kRescored, tried.size()); ++i) {
    const double score = agreement(volume, samples.medium, tried[i].pose, kCoarseH);
    if (score > best.score) best = {tried[i].pose, score};
  }
  return best;
}

void sort_by_score(std::vector<Scored>& list) {
  std::stable_sort(list.begin(), list.end(), [](const Scored& a, const Scored& b) { return a.score > b.score; });
}

}  // namespace

std::optional<Scored> assisted(const Volume& volume, const ScanSurface& scan, const Target& target) {
  if (scan.positions.size() < 3 * 50 || scan.normals.size() != scan.positions.size() || target.points.size() < 2)
    return std::nullopt;
  Samples samples{Oriented::thin(scan.positions, scan.normals, 60), Oriented::thin(scan.positions, scan.normals, 300),
                  Oriented::thin(scan.positions, scan.normals, 1200), Oriented::thin(scan.positions, scan.normals, 4000)};
  if (samples.medium.size() < 20) return std::nullopt;
  const Frame frame = Frame::of(target);
  const std::vector<Mat3> bases = base_orientations(samples.medium, frame.n);
  const std::vector<Anchor> places = anchors(target, frame);

  constexpr std::size_t kTurns = 24;
  std::vector<Scored> trials = parallel_map<Scored>(bases.size() * kTurns, [&](std::size_t trial) {
    const Mat3 turn = multiply(axis_rotation(frame.n, double(trial % kTurns) * M_PI / 12), bases[trial / kTurns]);
    return best_position(volume, samples, turn, frame, places, scan.jaw);
  });
  sort_by_score(trials);
  std::vector<Scored> climbed = parallel_map<Scored>(std::min(kClimbed, trials.size()), [&](std::size_t i) {
    Scored s = climb(volume, samples.fine, trials[i].pose, 2.0, 2.5);
    s = climb(volume, samples.fine, s.pose, 1.0, 1.0);
    return climb(volume, samples.fine, s.pose, 0.5, 0.5);
  });
  sort_by_score(climbed);
  return climb(volume, samples.finest, climbed[0].pose, 0.25, 0.5);
}

}  // namespace vt
