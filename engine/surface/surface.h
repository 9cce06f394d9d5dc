// Surfaces from sampled fields. Both routines read a field laid out like the CT volume
// (spacing, origin, axes, dims, one i16 per sample, x fastest) and answer a Mesh in the
// field's world frame, triangles counter-clockwise seen from outside.
//
// closed_surface: the last step of every solid built on a voxel grid. Iso-level 0,
//   inside = value > 0. Marching cubes walked face by face, ambiguous faces resolved by
//   the asymptotic decider; edge vertices are shared between cells, so when the border
//   layer is outside the surface is closed, manifold and consistently oriented.
// surface_nets: the iso-surface of a grey-value volume (bone, labels). One vertex per
//   cell of the grid of every stride-th sample that the level crosses, normals from the
//   full-resolution gradient, one quad per crossed edge inside the grid.
//
// Both are single passes over the grid with per-slice output, run on the data-parallel
// pool; the result never depends on the number of threads.
#pragma once

#include "mesh/mesh.h"
#include "volume/volume.h"

namespace vt {

// Empty when the field has fewer than 2 samples along any axis.
Mesh closed_surface(const Volume& field);

// Inside = value above iso. Strides below 1 are taken as 1; empty when the stride is
// larger than a dimension minus one.
Mesh surface_nets(const Volume& volume, float iso, int stride);

}  // namespace vt
