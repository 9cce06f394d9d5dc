// Flood fill of bright cells on the grid of every second voxel, from the cell nearest a seed.
#include <cmath>
#include <deque>

#include "arch/jaw_cells.h"
#include "resample/resample.h"

namespace vt::arch {

namespace {

// Half-width of the search cube around the seed cell, in cells: 11 cells per axis, 1331 in all.
constexpr long kSearch = 5;

// Reads the volume at every second voxel per axis, so cell (i, j, k) is voxel (2i, 2j, 2k). It
// holds references, so the volume and keep must outlive it.
struct CellGrid {
  const Volume& volume;
  std::array<long, 3> dims;
  int16_t level;
  const std::function<bool(const Vec3&)>& keep;

  // Row-major with i fastest, which is the layout of the seen array sized dims[0] * dims[1] *
  // dims[2].
  std::size_t index(long i, long j, long k) const { return (std::size_t(k) * dims[1] + j) * dims[0] + i; }
  bool inside(long i, long j, long k) const {
    return i >= 0 && j >= 0 && k >= 0 && i < dims[0] && j < dims[1] && k < dims[2];
  }
  Vec3 world(long i, long j, long k) const { return world_of(volume, 2.0 * i, 2.0 * j, 2.0 * k); }
  // The bounds test comes first, so the voxel read and keep are reached only for cells inside the
  // grid.
  bool qualifies(long i, long j, long k) const {
    return inside(i, j, k) && volume.voxels[volume.index(2 * i, 2 * j, 2 * k)] >= level && keep(world(i, j, k));
  }
};

// Returns the qualifying cell at the least squared distance from the seed; on ties the first found
// in k, j, i order wins. Empty when no cell in the cube qualifies.
std::optional<std::array<long, 3>> start_cell(const CellGrid& grid, const std::array<long, 3>& seed) {
  std::optional<std::array<long, 3>> best;
  long best_distance = 0;
  for (long k = seed[2] - kSearch; k <= seed[2] + kSearch; ++k)
    for (long j = seed[1] - kSearch; j <= seed[1] + kSearch; ++j)
      for (long i = seed[0] - kSearch; i <= seed[0] + kSearch; ++i) {
        if (!grid.qualifies(i, j, k)) continue;
        const long distance = (i - seed[0]) * (i - seed[0]) + (j - seed[1]) * (j - seed[1]) + (k - seed[2]) * (k - seed[2]);
        // The !best test admits the first qualifying cell whatever the initial best_distance of 0.
        if (!best || distance < best_distance) best = std::array<long, 3>{i, j, k}, best_distance = distance;
      }
  return best;
}

}  // namespace

std::vector<Vec3> cell_points(const Volume& volume, const Vec3& seed, int16_t level,
                              const std::function<bool(const Vec3&)>& keep) {
  // Cell counts round up: an axis of 5 voxels gives 3 cells reading voxels 0, 2 and 4, so the last
  // cell still lies inside the volume.
  CellGrid grid{volume, {long(volume.dims[0] + 1) / 2, long(volume.dims[1] + 1) / 2, long(volume.dims[2] + 1) / 2},
                level, keep};
  const Vec3 index = VoxelFrame::of(volume).index_of(seed);
  std::array<long, 3> seed_cell{};
  // The voxel index is halved and rounded, so 7.4 gives 3.7 and then cell 4. Negative results
  // become 0; cells past the far edge fail the bounds test in start_cell.
  for (int a = 0; a < 3; ++a) seed_cell[a] = std::max(0L, std::lround(index[a] * 0.5));
  const auto start = start_cell(grid, seed_cell);
  if (!start) return {};
  // Cells are marked when queued, not when popped, so each enters the queue at most once.
  std::vector<uint8_t> seen(std::size_t(grid.dims[0]) * grid.dims[1] * grid.dims[2], 0);
  std::deque<std::array<long, 3>> queue{*start};
  seen[grid.index((*start)[0], (*start)[1], (*start)[2])] = 1;
  std::vector<Vec3> points;
  constexpr std::array<std::array<long, 3>, 6> kFaces{{{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}}};
  while (!queue.empty()) {
    const auto c = queue.front();
    queue.pop_front();
    points.push_back(grid.world(c[0], c[1], c[2]));
    for (const auto& f : kFaces) {
      const long i = c[0] + f[0], j = c[1] + f[1], k = c[2] + f[2];
      // Breadth-first over the six face neighbours. The inside test comes before seen so seen is
      // never indexed outside the grid.
      if (!grid.inside(i, j, k) || seen[grid.index(i, j, k)] || !grid.qualifies(i, j, k)) continue;
      seen[grid.index(i, j, k)] = 1;
      queue.push_back({i, j, k});
    }
  }
  // Points come in breadth-first order from the start cell.
  return points;
}

}  // namespace vt::arch
