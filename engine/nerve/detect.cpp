// The CT-only canal search: cross-sections of the mandible every 4 mm along its arch, each
// centred on the bone and scored with the ring templates, linked per side from the back of
// the jaw forwards.
#include <algorithm>
#include <cmath>

#include "nerve/classical.h"
#include "nerve/line.h"
#include "nerve/nerve.h"
#include "resample/resample.h"
#include "resample/vec3_math.h"

namespace vt {

namespace nerve {

namespace {

constexpr double kSectionStep = 4.0;    // mm of arch between sections
constexpr double kTangentReach = 2.0;   // mm each side of a section for its direction

// Centring on the bone: a 93 x 35 grid of 0.7 mm from 25 mm above the arch and 12 mm to one side.
constexpr int kBoneRows = 93, kBoneCols = 35;
constexpr double kBoneStep = 0.7, kBoneTop = 25, kBoneSide = 12;
constexpr int kBoneLeast = 40;
constexpr double kMostShift = 3;

// The score grid: from 5 mm above the centred arch point down 44 mm, 8 mm to each side.
constexpr double kScoreTop = 5;
constexpr int kScoreRows = 111, kScoreCols = 41;

constexpr double kShortest = 5.0;  // mm

struct Section {
  Vec3 centre, along, up, across;
  Vec3 at(double along_mm, double row, double col) const {  // a score-grid point
    const double height = kScoreTop - row * kGridStep, side = (col - kScoreCols / 2) * kGridStep;
    return vec3::add(vec3::add(centre, vec3::scale(along, along_mm)),
                     vec3::add(vec3::scale(up, height), vec3::scale(across, side)));
  }
};

// The section at arc length s: the arch's direction there, the arch plane's normal made
// perpendicular to it (up) and across = along x up (outwards at the front).
Section section_at(const Polyline& arch, double s, const Vec3& normal) {
  Section section;
  section.centre = arch.at(s);
  section.along = vec3::normalised(vec3::sub(arch.at(s + kTangentReach), arch.at(s - kTangentReach)));
  section.up = vec3::normalised(vec3::sub(normal, vec3::scale(section.along, vec3::dot(normal, section.along))));
  section.across = vec3::cross(section.along, section.up);
  return section;
}

// Moves the section sideways to the middle of the bone brighter than the canal level.
void centre_on_bone(Section& section, const Volume& volume, double canal_level) {
  double sum = 0;
  int count = 0;
  for (int i = 0; i < kBoneRows; ++i)
    for (int j = 0; j < kBoneCols; ++j) {
      const double side = -kBoneSide + kBoneStep * j;
      const Vec3 p = vec3::add(section.centre, vec3::add(vec3::scale(section.up, kBoneTop - kBoneStep * i),
                                                         vec3::scale(section.across, side)));
      if (sample_at(volume, p) > canal_level) sum += side, ++count;
    }
  if (count < kBoneLeast) return;
  const double shift = std::clamp(sum / count, -kMostShift, kMostShift);
  section.centre = vec3::add(section.centre, vec3::scale(section.across, shift));
}

SectionSamples sample_section(const Volume& volume, const Section& section, int along_half) {
  SectionSamples samples{along_half, kScoreRows, kScoreCols, {}};
  samples.values.resize(std::size_t(2 * along_half + 1) * kScoreRows * kScoreCols);
  const VoxelFrame frame = VoxelFrame::of(volume);
  std::size_t n = 0;
  for (int a = -along_half; a <= along_half; ++a)
    for (int row = 0; row < kScoreRows; ++row)
      for (int col = 0; col < kScoreCols; ++col)
        samples.values[n++] = sample(volume, frame.index_of(section.at(a * kGridStep, row, col)));
  return samples;
}

std::optional<Canal> canal_of(const std::vector<PathPoint>& path, const std::vector<Section>& sections) {
  std::vector<Vec3> points;
  for (const PathPoint& p : path) points.push_back(sections[p.section].at(0, p.row, p.col));
  if (points.size() < 2) return std::nullopt;
  Canal canal;
  canal.points = finish_line(points);
  canal.length = path_length(canal.points);
  if (canal.length < kShortest) return std::nullopt;
  return canal;
}

// Traces one side over its sections, given from the back of the jaw forwards.
std::optional<Canal> side_canal(const std::vector<Section>& sections, const std::vector<std::vector<float>>& scores) {
  const auto path = trace(scores, kScoreRows, kScoreCols);
  return canal_of(path, sections);
}

}  // namespace

}  // namespace nerve

Outcome<Canals> detect_canals(const Volume& volume, const std::optional<Arch>& mandible) {
  using namespace nerve;
  if (!mandible || mandible->points.size() < 2) return Failure(kNoMandible);
  const Levels grey = levels(volume);
  const double canal_level = grey.peak + 0.35 * grey.contrast;
  const Polyline arch(mandible->points);
  const std::size_t count = std::size_t(std::floor(arch.length() / kSectionStep));
  const auto& rings = Ring::all();
  int along_half = 0;
  for (const Ring& ring : rings) along_half = std::max(along_half, ring.reach_along());

  // Sections every 4 mm, centred on the arch's length; the first half is the patient's right.
  std::vector<Section> right, left;
  std::vector<std::vector<float>> right_scores, left_scores;
  const double first = 0.5 * (arch.length() - kSectionStep * double(count ? count - 1 : 0));
  for (std::size_t k = 0; k < count; ++k) {
    const double s = first + kSectionStep * double(k);
    Section section = section_at(arch, s, mandible->plane_normal);
    centre_on_bone(section, volume, canal_level);
    auto section_scores = scores(sample_section(volume, section, along_half), rings, grey);
    const bool on_right = s < 0.5 * arch.length();
    (on_right ? right : left).push_back(section);
    (on_right ? right_scores : left_scores).push_back(std::move(section_scores));
  }
  std::reverse(left.begin(), left.end());  // from the back of the left side forwards
  std::reverse(left_scores.begin(), left_scores.end());

  Canals canals;
  canals.right = side_canal(right, right_scores);
  canals.left = side_canal(left, left_scores);
  if (!canals.right && !canals.left) return Failure(kNoCanals);
  return canals;
}

}  // namespace vt
