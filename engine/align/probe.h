// Sampling the CT under a moved scan: a pose composed with the volume's map from patient
// millimetres to voxel indices, so each sample costs one matrix product and a trilinear lookup.
#pragma once

#include "register/register.h"
#include "resample/resample.h"
#include "resample/vec3_math.h"

namespace vt::align {

class Probe {
 public:
  Probe(const Volume& volume, const Rigid& pose) : volume_(volume) {
    const VoxelFrame frame = VoxelFrame::of(volume);
    Mat3 to_index{};
    for (int a = 0; a < 3; ++a) to_index[a] = vec3::scale(frame.axes[a], 1 / frame.spacing[a]);
    turn_ = multiply(to_index, pose.rotation);
    shift_ = times(to_index, vec3::sub(pose.translation, frame.origin));
  }
  // The voxel index of a scan point and the index step of a scan direction, both moved.
  Vec3 point(const Vec3& p) const { return vec3::add(times(turn_, p), shift_); }
  Vec3 direction(const Vec3& n) const { return times(turn_, n); }
  // The grey value at index + s * step.
  float at(const Vec3& index, const Vec3& step, double s) const {
    return sample(volume_, vec3::add(index, vec3::scale(step, s)));
  }

 private:
  const Volume& volume_;
  Mat3 turn_;
  Vec3 shift_;
};

}  // namespace vt::align
