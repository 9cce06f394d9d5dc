// One pass of edge collapses in a given order, shared by remeshing and simplification.
#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <span>

#include "meshops/meshops.h"

namespace vt {

struct Collapse {
  uint32_t keep, gone;  // `gone` merges into `keep`
  Vec3 position;        // where the merged vertex goes
};

struct CollapseRules {
  // Every vertex joined to the merged vertex must lie within this distance of its new position.
  double reach = std::numeric_limits<double>::infinity();
  // The pass stops once no more than this many triangles are left.
  std::size_t target = 0;
  // Called before each collapse is made (to merge per-vertex data such as quadrics).
  std::function<void(uint32_t keep, uint32_t gone)> merged;
};

// Collapses the edges in order, skipping one whose ends an earlier collapse of the pass touched,
// whose ends share other neighbours than the vertices opposite it (link condition), that would
// leave no triangle around the merged vertex or two on the same three vertices, or around which
// a triangle would degenerate (normal length <= 1e-12) or turn (cosine of old and new normal below
// 0.2). Colours of merged vertices are averaged. Triangles that vanish are removed from the work;
// merged-away vertices stay unused. Returns the number of collapses made.
std::size_t collapse_pass(Work& work, std::span<const Collapse> order, const CollapseRules& rules);

// The work without triangles naming a vertex twice.
Work without_repeated_corners(const Work& work);

}  // namespace vt
