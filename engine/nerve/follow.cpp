// Tracing one group of canal voxel positions: the shortest path between its two farthest
// cells, centred in the voxels, smoothed and simplified, with the stretches the voxels do not
// reach kept as gaps.
#include <cmath>
#include <cstdint>
#include <limits>
#include <queue>

#include "nerve/line.h"
#include "nerve/nerve.h"
#include "resample/vec3_math.h"

namespace vt::nerve {

namespace {

constexpr int kMargin = 2;                     // cells around the positions' bounds
constexpr std::size_t kMostCells = 8u << 20;   // a path search larger than this is refused
constexpr double kEmptyCost = 10;              // a step into a cell without positions
constexpr double kCentreReach = 2.0;           // mm: positions that centre a point
constexpr int kCentrePasses = 5;               // at most, until no point moves kSettled
constexpr double kSettled = 0.05;              // mm
constexpr double kCoverReach = 1.0;            // mm: a line sample nearer a position is covered
constexpr double kShortest = 5.0;              // mm

// Cells of size c over the positions' bounds with a margin; which cells hold positions.
struct CellGrid {
  double cell;
  Vec3 origin;  // corner of cell (0, 0, 0)
  long dims[3];
  std::vector<uint8_t> occupied;

  std::size_t cells() const { return std::size_t(dims[0]) * dims[1] * dims[2]; }
  std::size_t index(long i, long j, long k) const { return (std::size_t(k) * dims[1] + j) * dims[0] + i; }
  std::array<long, 3> cell_of(std::size_t index) const {
    return {long(index % dims[0]), long(index / dims[0] % dims[1]), long(index / (std::size_t(dims[0]) * dims[1]))};
  }
  Vec3 centre(std::size_t index) const {
    const auto c = cell_of(index);
    return {origin[0] + (c[0] + 0.5) * cell, origin[1] + (c[1] + 0.5) * cell, origin[2] + (c[2] + 0.5) * cell};
  }
};

std::optional<CellGrid> cell_grid(std::span<const Vec3> positions, double cell) {
  Vec3 low = positions.front(), high = positions.front();
  for (const Vec3& p : positions)
    for (int a = 0; a < 3; ++a) low[a] = std::min(low[a], p[a]), high[a] = std::max(high[a], p[a]);
  CellGrid grid{cell, {}, {}, {}};
  double cells = 1;
  for (int a = 0; a < 3; ++a) {
    grid.origin[a] = low[a] - kMargin * cell;
    grid.dims[a] = long(std::floor((high[a] - low[a]) / cell)) + 1 + 2 * kMargin;
    cells *= double(grid.dims[a]);
  }
  if (cells > double(kMostCells)) return std::nullopt;
  grid.occupied.assign(grid.cells(), 0);
  for (const Vec3& p : positions) {
    long c[3];
    for (int a = 0; a < 3; ++a)
      c[a] = std::clamp(long(std::floor((p[a] - grid.origin[a]) / cell)), 0L, grid.dims[a] - 1);
    grid.occupied[grid.index(c[0], c[1], c[2])] = 1;
  }
  return grid;
}

// The occupied cell farthest from `from` (the first of equals in grid order).
std::size_t farthest_occupied(const CellGrid& grid, std::size_t from) {
  const auto f = grid.cell_of(from);
  std::size_t best = from;
  long best_distance = -1;
  for (std::size_t i = 0; i < grid.cells(); ++i) {
    if (!grid.occupied[i]) continue;
    const auto c = grid.cell_of(i);
    const long d = (c[0] - f[0]) * (c[0] - f[0]) + (c[1] - f[1]) * (c[1] - f[1]) + (c[2] - f[2]) * (c[2] - f[2]);
    if (d > best_distance) best_distance = d, best = i;
  }
  return best;
}

// Dijkstra from `start` to `goal` over all cells (26 neighbours); the cells of the path from
// start to goal.
std::vector<std::size_t> shortest_path(const CellGrid& grid, std::size_t start, std::size_t goal) {
  std::vector<float> cost(grid.cells(), std::numeric_limits<float>::infinity());
  std::vector<int32_t> previous(grid.cells(), -1);
  using Entry = std::pair<float, std::size_t>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> heap;
  cost[start] = 0;
  heap.push({0.0f, start});
  const double steps[4] = {0, grid.cell, grid.cell * std::sqrt(2.0), grid.cell * std::sqrt(3.0)};
  while (!heap.empty()) {
    const auto [reached, at] = heap.top();
    heap.pop();
    if (reached > cost[at]) continue;
    if (at == goal) break;
    const auto c = grid.cell_of(at);
    for (int dz = -1; dz <= 1; ++dz)
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const long x = c[0] + dx, y = c[1] + dy, z = c[2] + dz;
          const int changed = (dx != 0) + (dy != 0) + (dz != 0);
          if (!changed || x < 0 || y < 0 || z < 0 || x >= grid.dims[0] || y >= grid.dims[1] || z >= grid.dims[2]) continue;
          const std::size_t next = grid.index(x, y, z);
          const double step = steps[changed] * (grid.occupied[next] ? 1 : kEmptyCost);
          const float total = float(double(reached) + step);
          if (total < cost[next]) {
            cost[next] = total;
            previous[next] = int32_t(at);
            heap.push({total, next});
          }
        }
  }
  std::vector<std::size_t> path{goal};
  while (path.back() != start) path.push_back(std::size_t(previous[path.back()]));
  std::reverse(path.begin(), path.end());
  return path;
}

// Moves each point to the mean of the positions within 2 mm, across the line only; answers the
// largest move.
double centre_once(std::vector<Vec3>& line, const PointIndex& index) {
  const std::vector<Vec3> before = line;
  double largest = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const Vec3 tangent = vec3::normalised(vec3::sub(before[std::min(i + 1, line.size() - 1)], before[i ? i - 1 : 0]));
    Vec3 sum{0, 0, 0};
    std::size_t count = 0;
    index.near(before[i], kCentreReach, [&](const Vec3& q) { sum = vec3::add(sum, q), ++count; });
    if (!count) continue;
    Vec3 offset = vec3::sub(vec3::scale(sum, 1.0 / double(count)), before[i]);
    offset = vec3::sub(offset, vec3::scale(tangent, vec3::dot(offset, tangent)));
    line[i] = vec3::add(before[i], offset);
    largest = std::max(largest, std::sqrt(vec3::dot(offset, offset)));
  }
  return largest;
}

// The shortest path hugs the inner wall of every bend, up to a canal radius off its middle, and
// one centring step moves such a point only part of the way (the positions within 2 mm of it
// lie mostly on its own side): the step is repeated until the line settles in the middle.
std::vector<Vec3> centred(std::span<const Vec3> path, const PointIndex& index) {
  std::vector<Vec3> line(path.begin(), path.end());
  for (int pass = 0; pass < kCentrePasses; ++pass)
    if (centre_once(line, index) < kSettled) break;
  return line;
}

// Stretches of the line whose samples (every mm and at the end) have no position within 1 mm.
std::vector<std::pair<double, double>> gaps_of(std::span<const Vec3> line, double length, const PointIndex& index) {
  std::vector<double> at;
  for (double s = 0; s < length; s += 1.0) at.push_back(s);
  at.push_back(length);
  std::vector<std::pair<double, double>> gaps;
  std::optional<double> last_covered;
  bool in_gap = false;
  double gap_start = 0;
  for (double s : at) {
    const bool covered = index.any_within(point_at(line, s), kCoverReach);
    if (!covered && !in_gap) in_gap = true, gap_start = last_covered.value_or(0.0);
    if (covered && in_gap) gaps.push_back({gap_start, s}), in_gap = false;
    if (covered) last_covered = s;
  }
  if (in_gap) gaps.push_back({gap_start, length});
  return gaps;
}

}  // namespace

std::optional<Canal> follow(std::span<const Vec3> positions, double cell) {
  if (positions.empty()) return std::nullopt;
  const auto grid = cell_grid(positions, cell);
  if (!grid) return std::nullopt;
  std::size_t first = 0;
  while (!grid->occupied[first]) ++first;
  const std::size_t one_end = farthest_occupied(*grid, first);
  const std::size_t other_end = farthest_occupied(*grid, one_end);
  const bool one_is_back = grid->centre(one_end)[1] >= grid->centre(other_end)[1];
  const auto cells = one_is_back ? shortest_path(*grid, one_end, other_end) : shortest_path(*grid, other_end, one_end);
  std::vector<Vec3> path;
  for (std::size_t c : cells) path.push_back(grid->centre(c));

  const PointIndex index(positions, kCentreReach);
  const auto line = finish_line(centred(resample(path, 1.0), index));
  const double length = path_length(line);
  if (length < kShortest) return std::nullopt;
  Canal canal;
  canal.points = line;
  canal.length = length;
  canal.gaps = gaps_of(line, length, index);
  return canal;
}

bool winding(const Canal& canal) {
  const Vec3 chord = vec3::sub(canal.points.back(), canal.points.front());
  return canal.length > 1.45 * std::sqrt(vec3::dot(chord, chord));
}

}  // namespace vt::nerve
