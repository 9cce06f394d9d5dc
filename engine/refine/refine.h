// Edge refinement: moves the vertices of a surface made from a label map onto the steepest drop
// of the CT grey values across it.
//
// `to_edge` moves every vertex along its normal by at most 0.4 mm (the nearest edge of the
// smoothed grey profile within 0.4 mm, then the mean move of its 0.5 mm neighbourhood), never
// into voxels the label map gives to another structure or to the mandibular canal, never across
// very bright material, never more than 0.45 of the room to an opposite wall of the same
// surface, and never so that a triangle folds or the surface crosses itself (`settle`). Only
// positions change; triangles stay and normals are computed again.
//
// Every step runs over vertices or faces on the data-parallel pool and the settling rounds in a
// fixed order, so the result never depends on the number of threads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <vector>

#include "mesh/mesh.h"
#include "volume/volume.h"

namespace vt {

struct EdgeParams {
  std::array<bool, 256> own{};       // label values that belong to the object
  std::span<const uint8_t> labels;   // the AI label map; used only when it fits the volume
  double sigma = 0.2;                // mm, width of the Gaussian smoothing the grey profiles
  float g = 0;                       // least drop that counts as an edge; nothing moves unless g > 0
  float bright = std::numeric_limits<float>::infinity();  // moves into grey values at or above it are refused
};

// Why a vertex stays where it is.
enum class Veto : uint8_t { accepted = 0, bright = 1, blocked = 2, outside = 3 };

struct EdgeCounts {
  std::size_t vetoed = 0;  // vertices refused a move by the edge search or the smoothing
  std::size_t reset = 0;   // vertices whose move the settling took back
};

EdgeCounts to_edge(const Volume& volume, Mesh& mesh, const EdgeParams& params);

// The median grey value of the voxels whose label is among `own`: the first value, counting up
// from -32768, at which twice the running count exceeds the total. NaN when there are none.
double median(const Volume& volume, std::span<const uint8_t> labels, const std::array<bool, 256>& own);

// The median of the grey values 0.75 mm outside each vertex along its normal, over the vertices
// whose sample lies inside the volume (element n/2 of the sorted samples); NaN when none does.
double outside_median(const Volume& volume, const Mesh& mesh);

// The mean length of all triangle edges (0 without triangles).
double mean_edge(const Mesh& mesh);

// Per vertex: the distance along its normal to the nearest opposite-facing part of the surface
// in front of it and behind it (+infinity when there is none within 8/9 mm).
struct Room {
  std::vector<float> front, back;
};
Room room(const Mesh& mesh);

// Takes back moves (offsets along the normals, mm) that would fold a triangle or make the
// surface cross itself: folding moves are halved up to six times, then dropped; crossings drop
// the moves of the faces around them. `blocked` tells whether a vertex's smaller move still
// crosses foreign labels. Answers how many vertices were reset.
std::size_t settle(const Mesh& mesh, std::vector<double>& offsets,
                   const std::function<bool(std::size_t vertex, double offset)>& blocked);

}  // namespace vt
