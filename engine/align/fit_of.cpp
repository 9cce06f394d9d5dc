// Scoring a placement against the CT: for each sampled surface point on a strong edge, how far
// along its normal the edge's steepest drop lies; and the refinement that climbs before scoring.
#include <algorithm>
#include <cmath>

#include "align/align.h"
#include "align/probe.h"

namespace vt {

namespace {

constexpr double kEdge = 600;        // least drop across 2 mm for a point to count as on an edge
constexpr int kProfile = 31;         // samples from -1.5 to +1.5 mm, 0.1 mm apart
constexpr double kNear = 0.5;        // mm: offsets counted by the fitness
constexpr double kKept = 0.8;        // share of the smallest offsets in delta

// Where along the normal the CT drops most steeply, mm from the surface; none off an edge.
std::optional<double> edge_offset(const align::Probe& probe, const Vec3& q, const Vec3& m) {
  if (!(probe.at(q, m, -1) - probe.at(q, m, 1) >= kEdge)) return std::nullopt;
  float profile[kProfile];
  for (int i = 0; i < kProfile; ++i) profile[i] = probe.at(q, m, -1.5 + 0.1 * i);
  int steepest = 1;
  for (int i = 1; i + 1 < kProfile; ++i)
    if (profile[i - 1] - profile[i + 1] >= profile[steepest - 1] - profile[steepest + 1]) steepest = i;
  return std::fabs(-1.5 + 0.1 * steepest);
}

}  // namespace

Match fit_of(const Volume& volume, const ScanSurface& scan, const Rigid& pose) {
  const Oriented sample = Oriented::thin(scan.positions, scan.normals, 4000);
  const align::Probe probe(volume, pose);
  std::vector<double> offsets;
  for (std::size_t i = 0; i < sample.size(); ++i)
    if (auto offset = edge_offset(probe, probe.point(sample.positions[i]), probe.direction(sample.normals[i])))
      offsets.push_back(*offset);
  if (offsets.empty()) return {pose, kNothingMeasured, 0};
  std::sort(offsets.begin(), offsets.end());
  const std::size_t counted = std::max<std::size_t>(std::size_t(kKept * double(offsets.size())), 1);
  double sum = 0;
  for (std::size_t i = 0; i < counted; ++i) sum += offsets[i];
  const auto near = std::count_if(offsets.begin(), offsets.end(), [](double d) { return d <= kNear; });
  return {pose, sum / double(counted), double(near) / double(std::max<std::size_t>(sample.size(), 1))};
}

Match refine(const Volume& volume, const ScanSurface& scan, const Rigid& start) {
  return fit_of(volume, scan, settle(volume, Oriented::thin(scan.positions, scan.normals, 4000), start).pose);
}

}  // namespace vt
