// The point-set geometry the arch searches share: calibrated grey levels, dense bright
// points, the occlusal plane fitted through them, jaw levels along a normal and the
// in-plane frame.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "arch/arch.h"
#include "volume/levels.h"

namespace vt::arch {

// Nominal CT levels (HU) carried over to a scan's own grey scale, when its `Levels` allow.
struct GreyScale {
  bool calibrated = false;
  float peak = 0, scale = 1;

  static GreyScale of(const Levels& levels);
  static GreyScale of(const Volume& volume);
  double level(double nominal) const;          // for trilinear samples
  int16_t voxel_level(double nominal) const;   // rounded half away from zero, for voxels
};

// World position of a voxel index.
Vec3 world_of(const Volume& volume, double i, double j, double k);

// World positions of the voxels brighter than `level` in the slab of slices that holds most
// of them (every second voxel per axis in very large volumes).
std::vector<Vec3> dense_points(const Volume& volume, int16_t level);

// The plane best fitting the 2 mm columns of points, robust to outlying columns.
std::optional<Plane> occlusal_plane(std::span<const Vec3> points);

// Heights of the points along a plane's normal: the band where most lie, and the fullest level.
struct JawLevels {
  double low, mode, high;
};
std::optional<JawLevels> jaw_levels(std::span<const Vec3> points, const Plane& plane);

// Two unit directions in the plane of the normal n: e1 nearest the patient's x axis (towards
// the patient's left), e2 = n x e1.
struct InPlaneFrame {
  Vec3 e1, e2;
  static InPlaneFrame of(const Vec3& normal);
};

Vec3 centroid(std::span<const Vec3> points);

// `detect`'s arch with the height above its plane of the level midway between the two jaws'
// bands, where the teeth meet.
struct DenseArch {
  Arch arch;
  double bite_height;
};
std::optional<DenseArch> dense_arch(const Volume& volume, Jaw jaw, double threshold);

}  // namespace vt::arch
