// Thinned samples of a scan with unit normals, jaw kinds, and the targets the arch cache gives.
#include <cmath>

#include "align/align.h"
#include "resample/vec3_math.h"

namespace vt {

// The step is the vertex count divided by the limit, at least 1, so the limit sets the spacing,
// not a cap. Ten vertices with limit 4 give step 2 and pick 0, 2, 4, 6 and 8. The loop also stops
// where the normals run out. A vertex whose normal length is at most 1e-6, or NaN, is skipped
// without taking the next one in its place.
Oriented Oriented::thin(std::span<const float> positions, std::span<const float> normals, std::size_t limit) {
  const std::size_t n = positions.size() / 3;
  const std::size_t step = std::max<std::size_t>(n / std::max<std::size_t>(limit, 1), 1);
  Oriented sample;
  for (std::size_t i = 0; i < n && 3 * i + 2 < normals.size(); i += step) {
    const Vec3 normal{normals[3 * i], normals[3 * i + 1], normals[3 * i + 2]};
    const double length = std::sqrt(vec3::dot(normal, normal));
    if (!(length > 1e-6)) continue;
    sample.positions.push_back({positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]});
    sample.normals.push_back(vec3::scale(normal, 1 / length));
  }
  return sample;
}

// Only codes 1 and 2 name a single jaw; 0 and any other code mean a bite.
JawKind jaw_kind(uint32_t code) {
  if (code == 1) return JawKind::upper;
  if (code == 2) return JawKind::lower;
  return JawKind::bite;
}

// The pair holds the mandible first and the maxilla second. Upper takes only the maxilla, so it
// has no target when that is missing. Lower, or a bite without the maxilla, takes the mandible; a
// bite without the mandible takes the maxilla. With both, the bite keeps the mandible's plane
// normal and appends the maxilla's points after the mandible's.
std::optional<Target> target_for(JawKind jaw, const std::array<std::optional<Arch>, 2>& arches) {
  const auto& [mandible, maxilla] = arches;
  auto of = [](const std::optional<Arch>& arch) -> std::optional<Target> {
    if (!arch) return std::nullopt;
    return Target{arch->plane_normal, arch->points};
  };
  if (jaw == JawKind::upper) return of(maxilla);
  if (jaw == JawKind::lower || !maxilla) return of(mandible);
  if (!mandible) return of(maxilla);
  Target both{mandible->plane_normal, mandible->points};
  both.points.insert(both.points.end(), maxilla->points.begin(), maxilla->points.end());
  return both;
}

}  // namespace vt
