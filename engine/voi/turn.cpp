// turned: the free turn. The old box is resampled onto a grid whose axes are the old ones
// turned, sized to hold the whole old box and centred where it was; slices in parallel.
#include <algorithm>
#include <cmath>
#include <utility>

#include "base/pool.h"
#include "dicom/memory.h"
#include "volume/assemble.h"
#include "voi/frame.h"
#include "voi/voi.h"

namespace vt {

namespace {

using Matrix = std::array<double, 9>;  // row by row

double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

Vec3 column(const Matrix& m, int c) { return {m[c], m[3 + c], m[6 + c]}; }

double determinant(const Matrix& m) {
  return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
         m[2] * (m[3] * m[7] - m[4] * m[6]);
}

// Unit columns, pairwise orthogonal within 1e-6, and no reflection; NaN fails every test.
bool is_rotation(const Matrix& m) {
  constexpr double kTolerance = 1e-6;
  for (int i = 0; i < 3; ++i)
    for (int j = i; j < 3; ++j) {
      const double expected = i == j ? 1.0 : 0.0;
      if (!(std::fabs(dot(column(m, i), column(m, j)) - expected) <= kTolerance)) return false;
    }
  return determinant(m) > 0;
}

// rotationᵀ a, normalised.
Vec3 turned_axis(const Matrix& m, const Vec3& a) {
  Vec3 t{dot(column(m, 0), a), dot(column(m, 1), a), dot(column(m, 2), a)};
  const double length = std::sqrt(dot(t, t));
  return {t[0] / length, t[1] / length, t[2] / length};
}

// The new grid's geometry (no voxels yet); false when its voxel count does not fit 32 bits.
bool turned_frame(const Volume& old, const Matrix& rotation, Volume& grid) {
  grid = same_frame(old);
  for (int u = 0; u < 3; ++u) grid.axes[u] = turned_axis(rotation, old.axes[u]);
  uint64_t count = 1;
  for (int u = 0; u < 3; ++u) {
    int closest = 0;
    double extent = 0;
    for (int j = 0; j < 3; ++j) {
      const double alignment = std::fabs(dot(old.axes[j], grid.axes[u]));
      if (alignment >= std::fabs(dot(old.axes[closest], grid.axes[u]))) closest = j;
      extent += old.spacing[j] * (double(old.dims[j]) - 1) * alignment;
    }
    grid.spacing[u] = old.spacing[closest];
    const double steps = std::ceil(extent / grid.spacing[u] - 1e-6);
    if (!(steps < 4294967295.0)) return false;
    grid.dims[u] = uint32_t(std::max(steps, 0.0)) + 1;
    count *= grid.dims[u];
    if (count > UINT32_MAX) return false;
  }
  grid.origin = origin_around(grid, box_centre(old));
  return true;
}

double lerp(double a, double b, double t) { return a + (b - a) * t; }

int16_t rounded(double value) { return int16_t(std::clamp(std::floor(value + 0.5), -32768.0, 32767.0)); }

// The trilinear value at a continuous old index, -1024 beyond half a voxel outside the
// grid; inside, the index is clamped to the grid and neighbours to the last index.
int16_t resampled(const Volume& old, const Vec3& index) {
  std::array<uint32_t, 3> low{}, high{};
  std::array<double, 3> weight{};
  for (int a = 0; a < 3; ++a) {
    const double n = old.dims[a];
    if (!(index[a] >= -0.5 && index[a] <= n - 0.5)) return kErased;
    const double clamped = std::clamp(index[a], 0.0, n - 1);
    low[a] = uint32_t(clamped);
    high[a] = std::min(low[a] + 1, old.dims[a] - 1);
    weight[a] = clamped - low[a];
  }
  auto at = [&](uint32_t x, uint32_t y, uint32_t z) { return double(old.voxels[old.index(x, y, z)]); };
  auto along_x = [&](uint32_t y, uint32_t z) { return lerp(at(low[0], y, z), at(high[0], y, z), weight[0]); };
  const double near = lerp(along_x(low[1], low[2]), along_x(high[1], low[2]), weight[1]);
  const double far = lerp(along_x(low[1], high[2]), along_x(high[1], high[2]), weight[1]);
  return rounded(lerp(near, far, weight[2]));
}

// The same where all eight neighbours lie inside the grid (0 <= index < n - 1 on every axis),
// as most voxels do: no clamping, neighbours by fixed offsets.
struct Interior {
  const Volume& old;
  std::size_t row, slice;
  std::array<double, 3> last;  // n - 1 per axis

  explicit Interior(const Volume& volume)
      : old(volume), row(volume.dims[0]), slice(std::size_t(volume.dims[0]) * volume.dims[1]),
        last{double(volume.dims[0]) - 1, double(volume.dims[1]) - 1, double(volume.dims[2]) - 1} {}

  bool holds(const Vec3& index) const {
    return index[0] >= 0 && index[0] < last[0] && index[1] >= 0 && index[1] < last[1] && index[2] >= 0 &&
           index[2] < last[2];
  }

  int16_t sample(const Vec3& index) const {
    const auto x = uint32_t(index[0]), y = uint32_t(index[1]), z = uint32_t(index[2]);
    const double fx = index[0] - x, fy = index[1] - y, fz = index[2] - z;
    const int16_t* corner = old.voxels.data() + old.index(x, y, z);
    auto along_x = [&](std::size_t offset) { return lerp(corner[offset], corner[offset + 1], fx); };
    const double near = lerp(along_x(0), along_x(row), fy);
    const double far = lerp(along_x(slice), along_x(slice + row), fy);
    return rounded(lerp(near, far, fz));
  }
};

// Old continuous index of a patient position, and of a patient step.
struct OldIndex {
  const Volume& old;
  Vec3 of(const Vec3& p) const {
    const Vec3 d{p[0] - old.origin[0], p[1] - old.origin[1], p[2] - old.origin[2]};
    return step(d);
  }
  Vec3 step(const Vec3& d) const {
    return {dot(d, old.axes[0]) / old.spacing[0], dot(d, old.axes[1]) / old.spacing[1],
            dot(d, old.axes[2]) / old.spacing[2]};
  }
};

// The voxels x0…x1 of a row that may sample the old box (index start + x step): outside it
// every voxel is at least one step beyond half a voxel outside the box on some axis.
std::pair<uint32_t, uint32_t> row_span(const Volume& old, const Vec3& start, const Vec3& step, uint32_t nx) {
  double low = 0, high = double(nx) - 1;
  for (int a = 0; a < 3; ++a) {
    const double first = -0.5, last = double(old.dims[a]) - 0.5;
    if (step[a] == 0) {
      if (!(start[a] >= first && start[a] <= last)) return {1, 0};
      continue;
    }
    const double t0 = (first - start[a]) / step[a], t1 = (last - start[a]) / step[a];
    low = std::max(low, std::floor(std::min(t0, t1)) - 1);
    high = std::min(high, std::ceil(std::max(t0, t1)) + 1);
  }
  if (!(low <= high)) return {1, 0};
  return {uint32_t(low), uint32_t(high)};
}

void resample_into(const Volume& old, Volume& grid) {
  const OldIndex old_index{old};
  std::array<Vec3, 3> step{};
  for (int u = 0; u < 3; ++u) {
    const Vec3& a = grid.axes[u];
    const double s = grid.spacing[u];
    step[u] = old_index.step({a[0] * s, a[1] * s, a[2] * s});
  }
  const Vec3 first = old_index.of(grid.origin);
  const uint32_t nx = grid.dims[0], ny = grid.dims[1];
  const Interior interior(old);
  parallel_for(grid.dims[2], 1, [&](std::size_t z0, std::size_t z1) {
    for (std::size_t z = z0; z < z1; ++z)
      for (uint32_t y = 0; y < ny; ++y) {
        int16_t* row = grid.voxels.data() + grid.index(0, y, z);
        Vec3 start;
        for (int c = 0; c < 3; ++c) start[c] = first[c] + double(y) * step[1][c] + double(z) * step[2][c];
        const auto [x0, x1] = row_span(old, start, step[0], nx);
        for (uint32_t x = x0; x <= x1 && x0 <= x1; ++x) {
          const Vec3 index{start[0] + double(x) * step[0][0], start[1] + double(x) * step[0][1],
                           start[2] + double(x) * step[0][2]};
          row[x] = interior.holds(index) ? interior.sample(index) : resampled(old, index);
        }
      }
  });
}

}  // namespace

bool is_identity(const Matrix& matrix) {
  for (int i = 0; i < 9; ++i)
    if (!(std::fabs(matrix[i] - (i % 4 == 0 ? 1.0 : 0.0)) <= 1e-12)) return false;
  return true;
}

Outcome<Volume> turned(const Volume& volume, const Matrix& rotation) {
  if (!is_rotation(rotation)) return kNotRotation;
  Volume grid;
  if (!turned_frame(volume, rotation, grid)) return kTurnTooLarge;
  if (!memory_for(grid.voxel_count() * sizeof(int16_t))) return kTurnTooLarge;
  grid.voxels.assign(grid.voxel_count(), kErased);  // what the rows' spans leave out
  resample_into(volume, grid);
  update_grey_range(grid);
  return grid;
}

}  // namespace vt
