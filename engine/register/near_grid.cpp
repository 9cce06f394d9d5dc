// The approximate nearest-point lookup of the coarse scan-to-scan fits: a grid whose every cell
// names one point, filled by the points' own cells and a breadth-first flood from them.
#include <algorithm>
#include <cmath>

#include "register/register.h"

namespace vt {

namespace {

constexpr double kMostCells = 8000000;
constexpr uint32_t kEmpty = UINT32_MAX;

bool finite(const Vec3f& p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

double cells_for(const Vec3& extents, double cell) {
  return std::ceil(extents[0] / cell) * std::ceil(extents[1] / cell) * std::ceil(extents[2] / cell);
}

}  // namespace

// The cell starts at 1.0 and grows by 1.25 until the cell count is at most 8 million: extents of
// 1000 on each axis stop at 1.25^8, about 5.96, with 168 cells per axis.
std::optional<double> NearGrid::cell_size(const Vec3& extents) {
  // Growing the cell can never bring infinite or undefined extents under the limit.
  for (double e : extents)
    if (!std::isfinite(e) || e < 0) return std::nullopt;
  double cell = 1.0;
  while (cells_for(extents, cell) > kMostCells) cell *= 1.25;
  return cell;
}

// Bounds come only from finite points; non-finite ones stay in points_ so indices match the input,
// but are never placed in a cell.
NearGrid::NearGrid(std::span<const float> positions, double margin) {
  const std::size_t n = positions.size() / 3;
  points_.resize(n);
  Vec3 low{INFINITY, INFINITY, INFINITY}, high{-INFINITY, -INFINITY, -INFINITY};
  for (std::size_t i = 0; i < n; ++i) {
    points_[i] = {positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]};
    if (!finite(points_[i])) continue;
    for (int a = 0; a < 3; ++a) {
      low[a] = std::min(low[a], double(points_[i][a]));
      high[a] = std::max(high[a], double(points_[i][a]));
    }
  }
  Vec3 extents{};
  for (int a = 0; a < 3; ++a) {
    corner_[a] = low[a] - margin;
    extents[a] = (high[a] + margin) - corner_[a];
  }
  const auto cell = cell_size(extents);
  // With no finite point the extents are not finite, cells_ stays empty and lookup answers null.
  if (!cell) return;  // no finite point
  cell_ = *cell;
  // The extra cell holds points on the far bound, whose floor index can equal the ceiling.
  for (int a = 0; a < 3; ++a) dims_[a] = uint32_t(std::ceil(extents[a] / cell_)) + 1;
  const std::size_t nx = dims_[0], nxy = std::size_t(dims_[0]) * dims_[1];
  cells_.assign(nxy * dims_[2], kEmpty);
  std::vector<uint32_t> queue;  // cell indices, FIFO
  for (std::size_t i = 0; i < n; ++i) {
    if (!finite(points_[i])) continue;
    std::size_t index = 0, stride = 1;
    for (int a = 0; a < 3; ++a) {
      const double at = std::floor((points_[i][a] - corner_[a]) / cell_);
      index += std::size_t(std::clamp(at, 0.0, double(dims_[a] - 1))) * stride;
      stride *= dims_[a];
    }
    // When several points share a cell, the one of lowest index keeps it.
    if (cells_[index] != kEmpty) continue;
    cells_[index] = uint32_t(i);
    queue.push_back(uint32_t(index));
  }
  // Breadth-first flood over face neighbours: each empty cell takes the point of whichever seed
  // reaches it first, nearest in cell steps rather than true distance; filled cells are never
  // queued again.
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const std::size_t c = queue[head];
    const std::size_t x = c % nx, y = (c / nx) % dims_[1], z = c / nxy;
    auto reach = [&](bool inside, std::size_t neighbour) {
      if (!inside || cells_[neighbour] != kEmpty) return;
      cells_[neighbour] = cells_[c];
      queue.push_back(uint32_t(neighbour));
    };
    reach(x > 0, c - 1);
    reach(x + 1 < nx, c + 1);
    reach(y > 0, c - nx);
    reach(y + 1 < dims_[1], c + nx);
    reach(z > 0, c - nxy);
    reach(z + 1 < dims_[2], c + nxy);
  }
}

const Vec3f* NearGrid::lookup(const Vec3f& q) const {
  if (cells_.empty()) return nullptr;
  std::size_t index = 0, stride = 1;
  for (int a = 0; a < 3; ++a) {
    const double at = std::floor((double(q[a]) - corner_[a]) / cell_);
    // Negative and NaN give the first cell.
    const double clamped = at > 0 ? std::min(at, double(dims_[a] - 1)) : 0.0;
    index += std::size_t(clamped) * stride;
    stride *= dims_[a];
  }
  // The flood reaches every cell from at least one seed, so no cell is still kEmpty here; queries
  // outside the grid get a border cell's point.
  return &points_[cells_[index]];
}

}  // namespace vt
