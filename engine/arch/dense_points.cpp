// Dense points: the bright voxels of the slab of slices where bright voxels gather.
#include <algorithm>
#include <cmath>

#include "arch/geometry.h"
#include "base/pool.h"
#include "resample/vec3_math.h"

namespace vt::arch {

namespace {

// A smoothed slice count peaking below 50 bright voxels means no slab of bright voxels, so
// dense_points returns no points.
constexpr double kMinPeakCount = 50;
// Volumes with more than 20,000,000 voxels are sampled at every second slice, row and column,
// which cuts the work about eightfold.
constexpr std::size_t kStrideAbove = 20000000;

// Each worker writes only its own slices' entries, so no locking is needed; slice z is read as the
// contiguous run starting at z times dims[0]·dims[1].
std::vector<double> bright_per_slice(const Volume& volume, int16_t level) {
  const std::size_t slice = std::size_t(volume.dims[0]) * volume.dims[1];
  std::vector<double> counts(volume.dims[2], 0);
  parallel_for(volume.dims[2], 1, [&](std::size_t begin, std::size_t end) {
    for (std::size_t z = begin; z < end; ++z) {
      const int16_t* first = volume.voxels.data() + z * slice;
      counts[z] = double(std::count_if(first, first + slice, [&](int16_t v) { return v > level; }));
    }
  });
  return counts;
}

// Mean over a window of five slices, cut short at the ends: at z = 0 it averages slices 0 to 2, so
// taken is 3.
std::vector<double> smoothed(const std::vector<double>& counts) {
  const long n = long(counts.size());
  std::vector<double> out(counts.size(), 0);
  for (long z = 0; z < n; ++z) {
    double sum = 0;
    long taken = 0;
    for (long w = std::max(0L, z - 2); w <= std::min(n - 1, z + 2); ++w, ++taken) sum += counts[w];
    out[z] = sum / double(taken);
  }
  return out;
}

}  // namespace

Vec3 world_of(const Volume& volume, double i, double j, double k) {
  Vec3 p = volume.origin;
  p = vec3::add(p, vec3::scale(volume.axes[0], i * volume.spacing[0]));
  p = vec3::add(p, vec3::scale(volume.axes[1], j * volume.spacing[1]));
  return vec3::add(p, vec3::scale(volume.axes[2], k * volume.spacing[2]));
}

std::vector<Vec3> dense_points(const Volume& volume, int16_t level) {
  if (volume.voxel_count() == 0) return {};
  const auto counts = smoothed(bright_per_slice(volume, level));
  const double peak = *std::max_element(counts.begin(), counts.end());
  // A peak of at least 50 guarantees that the peak slice passes the quarter test below, so first
  // and last are always set.
  if (peak < kMinPeakCount) return {};
  long first = -1, last = -1;
  for (long z = 0; z < long(counts.size()); ++z) {
    if (counts[z] > 0.25 * peak) {
      if (first < 0) first = z;
      last = z;
    }
  }
  // The slab is grown by 10 mm on each side; with 0.4 mm slices that is 25 slices, clamped to the
  // volume.
  const long widen = std::lround(10.0 / volume.spacing[2]);
  first = std::max(0L, first - widen);
  last = std::min(long(counts.size()) - 1, last + widen);
  const uint32_t stride = volume.voxel_count() > kStrideAbove ? 2 : 1;

  std::vector<long> slices;
  for (long z = first; z <= last; z += stride) slices.push_back(z);
  // Each slice's points go to the entry at its own index, and joining them in index order keeps
  // the points ordered by slice.
  auto per_slice = parallel_map<std::vector<Vec3>>(slices.size(), [&](std::size_t s) {
    std::vector<Vec3> found;
    const long z = slices[s];
    for (uint32_t y = 0; y < volume.dims[1]; y += stride)
      for (uint32_t x = 0; x < volume.dims[0]; x += stride)
        if (volume.voxels[volume.index(x, y, z)] > level) found.push_back(world_of(volume, x, y, z));
    return found;
  });
  std::vector<Vec3> points;
  for (const auto& found : per_slice) points.insert(points.end(), found.begin(), found.end());
  return points;
}

Vec3 centroid(std::span<const Vec3> points) {
  Vec3 sum{0, 0, 0};
  for (const auto& p : points) sum = vec3::add(sum, p);
  // An empty set yields the zero vector rather than dividing by zero.
  return points.empty() ? sum : vec3::scale(sum, 1.0 / double(points.size()));
}

InPlaneFrame InPlaneFrame::of(const Vec3& normal) {
  // This projects the x axis into the plane, with n taken as unit length; e2 = n × e1 then
  // completes a right-handed frame.
  Vec3 e1 = vec3::normalised(vec3::sub(Vec3{1, 0, 0}, vec3::scale(normal, normal[0])));
  return {e1, vec3::cross(normal, e1)};
}

}  // namespace vt::arch

// The signed distance along the normal for a unit normal, positive on the side the normal points
// to.
double vt::Plane::height(const Vec3& x) const { return vec3::dot(normal, vec3::sub(x, point)); }
