// The triangle edges grouped by the vertex pair they join, shared by the operations that need one
// record per mesh edge (twins, splits, remeshing).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "meshops/meshops.h"

namespace vt {

struct EdgeTable {
  // Per triangle edge 3t + k: the number of its vertex pair, or kBorderEdge when the triangle
  // repeats a corner there (the edge joins a vertex to itself).
  std::vector<uint32_t> of;
  // Per vertex pair, ordered by (low, high): its two vertices and the triangle edges joining them.
  std::vector<std::array<uint32_t, 2>> ends;
  std::vector<uint32_t> member_start;  // pair count + 1
  std::vector<uint32_t> members;       // triangle edge numbers, ascending within a pair

  std::size_t size() const { return ends.size(); }
  uint32_t uses(uint32_t pair) const { return member_start[pair + 1] - member_start[pair]; }
};

// Linear in the triangle count (edges bucketed by their lower vertex).
EdgeTable edge_table(const Work& work);

}  // namespace vt
