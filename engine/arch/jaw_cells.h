// The bone connected to a seed, on the grid of every second voxel.
#pragma once

#include <functional>

#include "arch/geometry.h"

namespace vt::arch {

// World positions of the cells (every second voxel per axis) holding grey >= level and
// accepted by `keep`, connected by faces to the qualifying cell nearest the seed within
// 5 cells per axis; empty when there is none.
std::vector<Vec3> cell_points(const Volume& volume, const Vec3& seed, int16_t level,
                              const std::function<bool(const Vec3&)>& keep);

}  // namespace vt::arch
