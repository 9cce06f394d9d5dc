// Canals from the AI label map: the canal voxels grouped into connected pieces, split into the
// patient's right and left, and each side traced.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "arch/geometry.h"
#include "base/pool.h"
#include "nerve/nerve.h"

namespace vt {

namespace nerve {

namespace {

constexpr uint8_t kCanal = 5;
constexpr std::size_t kMostPositions = 2u << 20;  // more canal voxels than any canal holds
constexpr double kSideStep = 20.0;                // mm between the mean x of neighbouring pieces
constexpr double kFrontDepth = 2.0;               // mm behind the front-most position
constexpr double kSideReach = 10.0;               // mm each side of the front's middle

// World positions of the canal voxels, slice ranges in parallel, in voxel order; none when
// there are implausibly many.
std::optional<std::vector<Vec3>> canal_positions(const Volume& volume, std::span<const uint8_t> labels) {
  const std::size_t plane = std::size_t(volume.dims[0]) * volume.dims[1];
  const auto bounds = range_bounds(volume.dims[2], 1);
  std::vector<std::size_t> counts(bounds.size() - 1, 0);
  parallel_chunks(counts.size(), [&](std::size_t r) {
    counts[r] = std::size_t(std::count(labels.begin() + bounds[r] * plane, labels.begin() + bounds[r + 1] * plane, kCanal));
  });
  std::size_t total = 0;
  for (std::size_t c : counts) total += c;
  if (total > kMostPositions) return std::nullopt;
  std::vector<std::vector<Vec3>> parts(counts.size());
  parallel_chunks(parts.size(), [&](std::size_t r) {
    parts[r].reserve(counts[r]);
    for (std::size_t k = bounds[r]; k < bounds[r + 1]; ++k)
      for (std::size_t j = 0; j < volume.dims[1]; ++j)
        for (std::size_t i = 0; i < volume.dims[0]; ++i)
          if (labels[volume.index(i, j, k)] == kCanal) parts[r].push_back(arch::world_of(volume, double(i), double(j), double(k)));
  });
  std::vector<Vec3> positions;
  positions.reserve(total);
  for (const auto& part : parts) positions.insert(positions.end(), part.begin(), part.end());
  return positions;
}

// Connected pieces of the cells holding positions (26 neighbours): the piece of every position.
std::vector<std::size_t> pieces_of(std::span<const Vec3> positions, double cell, std::size_t& piece_count) {
  Vec3 low = positions.front(), high = positions.front();
  for (const Vec3& p : positions)
    for (int a = 0; a < 3; ++a) low[a] = std::min(low[a], p[a]), high[a] = std::max(high[a], p[a]);
  int64_t dims[3];
  for (int a = 0; a < 3; ++a) dims[a] = int64_t(std::floor((high[a] - low[a]) / cell)) + 5;  // 2-cell margins
  auto key_of = [&](const Vec3& p) {
    int64_t c[3];
    for (int a = 0; a < 3; ++a) c[a] = int64_t(std::floor((p[a] - low[a]) / cell)) + 2;
    return (c[2] * dims[1] + c[1]) * dims[0] + c[0];
  };
  std::vector<int64_t> keys;
  keys.reserve(positions.size());
  for (const Vec3& p : positions) keys.push_back(key_of(p));
  std::vector<int64_t> cells = keys;
  std::sort(cells.begin(), cells.end());
  cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
  auto find = [&](int64_t key) -> std::optional<std::size_t> {
    const auto at = std::lower_bound(cells.begin(), cells.end(), key);
    if (at == cells.end() || *at != key) return std::nullopt;
    return std::size_t(at - cells.begin());
  };

  constexpr std::size_t kNone = ~std::size_t(0);
  std::vector<std::size_t> piece_of_cell(cells.size(), kNone);
  piece_count = 0;
  std::vector<std::size_t> stack;
  for (std::size_t first = 0; first < cells.size(); ++first) {
    if (piece_of_cell[first] != kNone) continue;
    piece_of_cell[first] = piece_count;
    stack.push_back(first);
    while (!stack.empty()) {
      const int64_t key = cells[stack.back()];
      stack.pop_back();
      const int64_t x = key % dims[0], y = key / dims[0] % dims[1], z = key / (dims[0] * dims[1]);
      for (int64_t dz = -1; dz <= 1; ++dz)
        for (int64_t dy = -1; dy <= 1; ++dy)
          for (int64_t dx = -1; dx <= 1; ++dx) {
            const auto next = find(((z + dz) * dims[1] + (y + dy)) * dims[0] + (x + dx));
            if (!next || piece_of_cell[*next] != kNone) continue;
            piece_of_cell[*next] = piece_count;
            stack.push_back(*next);
          }
    }
    ++piece_count;
  }
  std::vector<std::size_t> piece(positions.size());
  for (std::size_t i = 0; i < positions.size(); ++i) piece[i] = piece_of_cell[*find(keys[i])];
  return piece;
}

// The positions whose piece is marked, in their own order.
std::vector<Vec3> gather(std::span<const Vec3> positions, std::span<const std::size_t> piece, const std::vector<bool>& take) {
  std::vector<Vec3> out;
  for (std::size_t i = 0; i < positions.size(); ++i)
    if (take[piece[i]]) out.push_back(positions[i]);
  return out;
}

// One group, or two split at x = m when the group reaches 10 mm either side of the mean x
// (m) of its front (the positions within 2 mm of the smallest y).
std::vector<std::vector<Vec3>> split_at_front(std::vector<Vec3> pool) {
  double front = pool.front()[1], low = pool.front()[0], high = low;
  for (const Vec3& p : pool) front = std::min(front, p[1]), low = std::min(low, p[0]), high = std::max(high, p[0]);
  double sum = 0;
  std::size_t count = 0;
  for (const Vec3& p : pool)
    if (p[1] <= front + kFrontDepth) sum += p[0], ++count;
  const double m = sum / double(count);
  if (!(low <= m - kSideReach && high >= m + kSideReach)) return {std::move(pool)};
  std::vector<std::vector<Vec3>> sides(2);
  for (const Vec3& p : pool) sides[p[0] < m ? 0 : 1].push_back(p);
  return sides;
}

}  // namespace

double cell_size(const Volume& volume) {
  return std::max({0.5, volume.spacing[0], volume.spacing[1], volume.spacing[2]});
}

std::vector<std::vector<Vec3>> side_groups(std::span<const Vec3> positions, double cell) {
  if (positions.empty()) return {};
  std::size_t count = 0;
  const auto piece = pieces_of(positions, cell, count);
  std::vector<std::size_t> sizes(count, 0);
  std::vector<double> sum_x(count, 0);
  for (std::size_t i = 0; i < positions.size(); ++i) ++sizes[piece[i]], sum_x[piece[i]] += positions[i][0];
  const std::size_t largest = *std::max_element(sizes.begin(), sizes.end());
  std::vector<std::size_t> kept;  // pieces of at least 1/20 of the largest, by mean x
  for (std::size_t p = 0; p < count; ++p)
    if (sizes[p] * 20 >= largest) kept.push_back(p);
  auto mean_x = [&](std::size_t p) { return sum_x[p] / double(sizes[p]); };
  std::stable_sort(kept.begin(), kept.end(), [&](std::size_t a, std::size_t b) { return mean_x(a) < mean_x(b); });

  std::size_t step_at = 0;
  double widest = 0;
  for (std::size_t i = 1; i < kept.size(); ++i)
    if (mean_x(kept[i]) - mean_x(kept[i - 1]) > widest) widest = mean_x(kept[i]) - mean_x(kept[i - 1]), step_at = i;
  if (kept.size() >= 2 && widest >= kSideStep) {
    std::vector<bool> right(count, false), left(count, false);
    for (std::size_t i = 0; i < kept.size(); ++i) (i < step_at ? right : left)[kept[i]] = true;
    return {gather(positions, piece, right), gather(positions, piece, left)};
  }
  std::vector<bool> any(count, false);
  for (std::size_t p : kept) any[p] = true;
  return split_at_front(gather(positions, piece, any));
}

}  // namespace nerve

std::optional<Canals> canals_from_labels(const Volume& volume, std::span<const uint8_t> labels) {
  if (labels.empty() || labels.size() != volume.voxel_count()) return std::nullopt;
  const auto positions = nerve::canal_positions(volume, labels);
  if (!positions || positions->empty()) return std::nullopt;
  const double cell = nerve::cell_size(volume);
  const auto groups = nerve::side_groups(*positions, cell);
  std::vector<std::optional<Canal>> traced(groups.size());
  parallel_chunks(groups.size(), [&](std::size_t g) { traced[g] = nerve::follow(groups[g], cell); });
  // A winding line is dropped alone: the other side's canal stands on its own.
  for (auto& canal : traced)
    if (canal && nerve::winding(*canal)) canal.reset();

  Canals canals;
  canals.ai = true;
  if (traced.size() == 2 && traced[0] && traced[1]) {
    canals.right = std::move(traced[0]);
    canals.left = std::move(traced[1]);
    return canals;
  }
  for (auto& canal : traced) {
    if (!canal) continue;
    // One canal alone: its side from its direction (it runs from the back forwards, towards
    // the midline, so x grows along the right canal), to be confirmed by the user.
    canal->uncertain = true;
    const bool right = canal->points.front()[0] < canal->points.back()[0];
    (right ? canals.right : canals.left) = std::move(canal);
    return canals;
  }
  return std::nullopt;
}

}  // namespace vt
