// Patient positions to voxel indices, and the grey value at a patient position.
#include "resample/resample.h"
#include "resample/vec3_math.h"

namespace vt {

VoxelFrame VoxelFrame::of(const Volume& volume) {
  return {volume.axes, volume.spacing, volume.origin};
}

Vec3 VoxelFrame::index_step(const Vec3& direction) const {
  return {vec3::dot(direction, axes[0]) / spacing[0], vec3::dot(direction, axes[1]) / spacing[1],
          vec3::dot(direction, axes[2]) / spacing[2]};
}

Vec3 VoxelFrame::index_of(const Vec3& position) const {
  return index_step(vec3::sub(position, origin));
}

float sample_at(const Volume& volume, const Vec3& position) {
  return sample(volume, VoxelFrame::of(volume).index_of(position));
}

}  // namespace vt
