// The grey levels inside and just outside an object, from which its edge contrast is judged.
#include <algorithm>
#include <cmath>
#include <limits>

#include "base/pool.h"
#include "refine/refine.h"
#include "resample/resample.h"

namespace vt {

// Builds a 65536-bin histogram, offset by 32768, over slice ranges in parallel, then sums the
// per-range counts; the sum does not depend on how the ranges are scheduled.
double median(const Volume& volume, std::span<const uint8_t> labels, const std::array<bool, 256>& own) {
  // A label map that does not match the volume gives NaN rather than indexing out of range.
  if (labels.size() != volume.voxel_count()) return std::numeric_limits<double>::quiet_NaN();
  const std::size_t slices = volume.dims[2], plane = std::size_t(volume.dims[0]) * volume.dims[1];
  const auto bounds = range_bounds(slices, 32);
  auto per_slice = parallel_map<std::vector<uint64_t>>(bounds.size() - 1, [&](std::size_t r) {
    std::vector<uint64_t> counts(65536, 0);
    for (std::size_t i = bounds[r] * plane; i < bounds[r + 1] * plane; ++i)
      if (own[labels[i]]) ++counts[std::size_t(int(volume.voxels[i]) + 32768)];
    return counts;
  });
  std::vector<uint64_t> counts(65536, 0);
  uint64_t total = 0;
  for (const auto& c : per_slice)
    for (std::size_t v = 0; v < counts.size(); ++v) counts[v] += c[v], total += c[v];
  uint64_t running = 0;
  for (std::size_t v = 0; v < counts.size(); ++v) {
    running += counts[v];
    // For an even count this picks the upper middle value: for {10, 20}, 2·1 > 2 fails at 10 and
    // succeeds at 20.
    if (2 * running > total) return double(int(v) - 32768);
  }
  // Reached only when no voxel carried an own label, so total is 0.
  return std::numeric_limits<double>::quiet_NaN();
}

double outside_median(const Volume& volume, const Mesh& mesh) {
  constexpr double kOutside = 0.75;  // mm along the normal
  const VoxelFrame frame = VoxelFrame::of(volume);
  std::vector<float> samples;
  for (std::size_t v = 0; v < mesh.vertex_count(); ++v) {
    const float* p = &mesh.positions[3 * v];
    const float* n = &mesh.normals[3 * v];
    const Vec3 index = frame.index_of({p[0] + kOutside * n[0], p[1] + kOutside * n[1], p[2] + kOutside * n[2]});
    bool inside = true;
    // Only samples within [0, dims-1] on every axis are kept, so interpolation stays inside the
    // grid.
    for (int a = 0; a < 3; ++a) inside = inside && index[a] >= 0 && index[a] <= double(volume.dims[a]) - 1;
    if (inside) samples.push_back(sample(volume, index));
  }
  if (samples.empty()) return std::numeric_limits<double>::quiet_NaN();
  // nth_element places element n/2 without a full sort; for even counts this is the upper middle
  // sample.
  std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
  return samples[samples.size() / 2];
}

}  // namespace vt
