// Watershed of a distance map: cells flooded from the deepest (largest distance) down, basins
// joined by union-find when the saddle between them is shallow.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "segment/segment.h"

namespace vt {

namespace {

// Union-find over basins. peak is the square-rooted distance of the cell that started the basin,
// which is its deepest cell because cells arrive in decreasing distance.
struct Basins {
  std::vector<uint32_t> parent;
  std::vector<float> peak;

  // Path halving: each step links b to its grandparent, which shortens later searches.
  uint32_t root(uint32_t b) {
    while (parent[b] != b) b = parent[b] = parent[parent[b]];
    return b;
  }
  uint32_t start(float height) {
    parent.push_back(uint32_t(parent.size()));
    peak.push_back(height);
    return parent.back();
  }
};

}  // namespace

std::vector<uint32_t> watershed(const std::vector<float>& distance, const std::vector<uint8_t>& group,
                                const std::array<uint32_t, 3>& dims, double merge) {
  const std::size_t nx = dims[0], ny = dims[1], nz = dims[2];
  std::vector<uint32_t> order;
  // Cells of distance 0 are never flooded and stay 0 in the output.
  for (std::size_t i = 0; i < distance.size(); ++i)
    if (distance[i] > 0) order.push_back(uint32_t(i));
  // Decreasing distance; equal distances in increasing cell index, whatever the thread count.
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return distance[a] != distance[b] ? distance[a] > distance[b] : a < b;
  });
  constexpr uint32_t kNone = 0xFFFFFFFFu;
  std::vector<uint32_t> basin(distance.size(), kNone);
  Basins basins;
  // Index offsets to the six face neighbours. inside below guards each one against stepping off
  // the grid.
  const long steps[6] = {-1, 1, -long(nx), long(nx), -long(nx * ny), long(nx * ny)};
  for (const uint32_t cell : order) {
    const std::size_t x = cell % nx, y = (cell / nx) % ny, z = cell / (nx * ny);
    const bool inside[6] = {x > 0, x + 1 < nx, y > 0, y + 1 < ny, z > 0, z + 1 < nz};
    // Squared distances order cells the same as distances, but the merge depth compares real
    // distances.
    const float d = std::sqrt(distance[cell]);
    uint32_t roots[6];
    int count = 0;
    long best_neighbour = -1;
    for (int f = 0; f < 6; ++f) {
      if (!inside[f]) continue;
      const std::size_t other = std::size_t(long(cell) + steps[f]);
      if (basin[other] == kNone) continue;
      // A neighbour in another group is ignored, so basins never join across groups.
      if (!group.empty() && group[other] != group[cell]) continue;
      roots[count++] = basins.root(basin[other]);
      if (best_neighbour < 0 || distance[other] > distance[std::size_t(best_neighbour)]) best_neighbour = long(other);
    }
    // With no flooded neighbour, this cell is a new peak.
    if (count == 0) {
      basin[cell] = basins.start(d);
      continue;
    }
    uint32_t highest = roots[0];
    for (int r = 1; r < count; ++r)
      if (basins.peak[roots[r]] > basins.peak[highest]) highest = roots[r];
    // Every other basin whose peak lies less than merge above this saddle cell joins the highest.
    // With peaks 5.0 and 4.8 meeting at d = 1.5, the lower one drops 3.3, so merge 0.4 keeps two
    // basins and merge 10 joins them.
    for (int r = 0; r < count; ++r)
      if (roots[r] != highest && double(basins.peak[roots[r]]) - d < merge) basins.parent[roots[r]] = highest;
    // The cell joins the basin of its deepest flooded neighbour, the first in face order on ties,
    // looked up after the merges.
    basin[cell] = basins.root(basin[std::size_t(best_neighbour)]);
  }
  // Number the final basins in order of first appearance along the flooding order.
  std::vector<uint32_t> number(basins.parent.size(), 0), out(distance.size(), 0);
  uint32_t next = 0;
  for (const uint32_t cell : order) {
    const uint32_t r = basins.root(basin[cell]);
    // Numbers start at 1, so the basin holding the deepest cell is 1, and equal peaks are numbered
    // by cell index.
    if (!number[r]) number[r] = ++next;
    out[cell] = number[r];
  }
  return out;
}

}  // namespace vt
