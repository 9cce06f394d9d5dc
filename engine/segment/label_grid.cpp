// Voxel masks to closed surfaces: the mask's bounds, its bit grid at the budget's stride, surface
// nets on a +1/-1 field with a -1 margin, and the vertices relaxed inside their own cells.
#include <algorithm>
#include <cmath>

#include "base/pool.h"
#include "segment/masks.h"
#include "surface/surface.h"

namespace vt {

namespace {

// Number of smoothing passes in relax. Each pass moves every vertex once, using the positions from
// the previous pass.
constexpr int kRelaxPasses = 8;
// Margin, in grid units, that relax keeps between a vertex and the faces of its cell, so a vertex
// never reaches a neighbouring cell.
constexpr double kCellInset = 0.01;

// Every vertex's neighbours along the triangle edges, each listed once.
struct Neighbours {
  std::vector<uint32_t> first, list;  // list[first[v] ... first[v + 1])
};

// Builds compressed adjacency lists. It counts slots per vertex, turns the counts into offsets by
// a running sum, fills the slots, then sorts and deduplicates each vertex's run. For example,
// triangles (0,1,2) and (0,3,1) give vertex 0 the run 1,2,3,1, which is kept as 1,2,3.
Neighbours neighbours_of(const Mesh& mesh) {
  const std::size_t n = mesh.vertex_count();
  std::vector<uint32_t> count(n + 1, 0);
  const auto& t = mesh.indices;
  for (std::size_t f = 0; f < t.size(); f += 3)
    for (int e = 0; e < 3; ++e) count[t[f + e]] += 2;
  Neighbours out;
  out.first.assign(n + 1, 0);
  for (std::size_t v = 0; v < n; ++v) out.first[v + 1] = out.first[v] + count[v];
  out.list.resize(out.first[n]);
  // Per-vertex write cursors, each starting at the first slot of its vertex's run.
  std::vector<uint32_t> fill(out.first.begin(), out.first.end() - 1);
  for (std::size_t f = 0; f < t.size(); f += 3)
    for (int e = 0; e < 3; ++e) {
      const uint32_t a = t[f + e], b = t[f + (e + 1) % 3], c = t[f + (e + 2) % 3];
      out.list[fill[a]++] = b;
      out.list[fill[a]++] = c;
    }
  // Sort and drop repeats in place, keeping each vertex's list contiguous.
  std::vector<uint32_t> first(n + 1, 0);
  std::size_t write = 0;
  for (std::size_t v = 0; v < n; ++v) {
    auto begin = out.list.begin() + out.first[v], end = out.list.begin() + out.first[v + 1];
    std::sort(begin, end);
    // Compaction can run in place because write never passes the start of the run being read,
    // since runs only shrink.
    first[v] = uint32_t(write);
    for (auto it = begin; it != end; ++it)
      if (it == begin || *it != *(it - 1)) out.list[write++] = *it;
  }
  first[n] = uint32_t(write);
  out.list.resize(write);
  // The old offsets are replaced only after every run has been read, because the loop above reads
  // them.
  out.first = std::move(first);
  return out;
}

// Moves every vertex to the mean of its neighbours, kept inside its own cell (shrunk a little).
void relax(std::vector<double>& grid_positions, const Neighbours& near) {
  const std::size_t n = grid_positions.size() / 3;
  std::vector<double> cell(grid_positions.size());
  // Cells are taken from the starting positions and stay fixed for all passes, so each vertex
  // stays in the cell where surface nets placed it.
  for (std::size_t i = 0; i < cell.size(); ++i) cell[i] = std::floor(grid_positions[i]);
  std::vector<double> next(grid_positions.size());
  for (int pass = 0; pass < kRelaxPasses; ++pass) {
    // Each pass reads only grid_positions and writes only next, so the result does not depend on
    // how the vertices are split among threads.
    parallel_for(n, 4096, [&](std::size_t begin, std::size_t end) {
      for (std::size_t v = begin; v < end; ++v) {
        const uint32_t a = near.first[v], b = near.first[v + 1];
        for (int c = 0; c < 3; ++c) {
          double mean = grid_positions[3 * v + c];
          // A vertex without neighbours keeps its position, apart from the clamp.
          if (b > a) {
            double sum = 0;
            for (uint32_t k = a; k < b; ++k) sum += grid_positions[3 * near.list[k] + c];
            mean = sum / double(b - a);
          }
          // For a vertex in cell 4 along this axis, the allowed range is 4.01 to 4.99.
          const double low = cell[3 * v + c] + kCellInset, high = cell[3 * v + c] + 1 - kCellInset;
          next[3 * v + c] = std::clamp(mean, low, high);
        }
      }
    });
    // After the swap, grid_positions holds the latest pass whatever the number of passes.
    grid_positions.swap(next);
  }
}

}  // namespace

// Swapping the second and third index reverses a triangle, which negates the signed volume.
// Normals are recomputed afterwards so they follow the final winding.
void segment_masks::wind_outwards(Mesh& mesh) {
  if (signed_volume(mesh) < 0)
    for (std::size_t f = 0; f < mesh.indices.size(); f += 3) std::swap(mesh.indices[f + 1], mesh.indices[f + 2]);
  compute_normals(mesh);
}

uint32_t grid_stride(const std::array<uint32_t, 3>& e) {
  for (uint32_t s = 1; s <= 15; ++s) {
    // The +3 covers the sample count (e - 1)/s + 1 plus the two margin samples that Label::surface
    // adds. For extents 600 × 600 × 600, s = 1 gives 603³ and s = 2 gives 303³ ≈ 27.8 million,
    // both above budget; s = 3 gives 203³ ≈ 8.4 million, so the stride is 3.
    const double cells = double(e[0] / s + 3) * double(e[1] / s + 3) * double(e[2] / s + 3);
    if (cells <= double(kGridBudget)) return s;
  }
  // Returned without checking it against the budget.
  return 16;
}

VoxelBox mask_bounds(const Volume& volume, const VoxelMask& mask, const VoxelBox& box) {
  VoxelBox bounds;
  if (box.empty()) return bounds;
  const uint32_t slices = box.high[2] - box.low[2];
  // Computes one box per z slice in parallel; the boxes are merged afterwards in slice order.
  auto per_slice = parallel_map<VoxelBox>(slices, [&](std::size_t s) {
    const uint32_t z = box.low[2] + uint32_t(s);
    // Starts inverted (low at the box's high end, high at its low end) so the first set voxel sets
    // both sides. The z range always spans just this slice.
    VoxelBox found{{box.high[0], box.high[1], z}, {box.low[0], box.low[1], z + 1}};
    bool any = false;
    for (uint32_t y = box.low[1]; y < box.high[1]; ++y)
      for (uint32_t x = box.low[0]; x < box.high[0]; ++x)
        if (mask(x, y, z)) {
          any = true;
          found.low[0] = std::min(found.low[0], x), found.high[0] = std::max(found.high[0], x + 1);
          found.low[1] = std::min(found.low[1], y), found.high[1] = std::max(found.high[1], y + 1);
        }
    // A slice with no set voxel gives an empty box, which the merge skips.
    return any ? found : VoxelBox{};
  });
  bool any = false;
  for (const auto& b : per_slice) {
    if (b.empty()) continue;
    // The first non-empty slice seeds the bounds, because merging into the default all-zero box
    // would pull every low to 0.
    if (!any) bounds = b, any = true;
    for (int a = 0; a < 3; ++a)
      bounds.low[a] = std::min(bounds.low[a], b.low[a]), bounds.high[a] = std::max(bounds.high[a], b.high[a]);
  }
  (void)volume;
  return bounds;
}

std::optional<Label> label_of(const Volume& volume, const VoxelMask& mask, const VoxelBox& box) {
  const VoxelBox bounds = mask_bounds(volume, mask, box);
  if (bounds.empty()) return std::nullopt;
  Label label;
  std::array<uint32_t, 3> extents{};
  for (int a = 0; a < 3; ++a) extents[a] = bounds.high[a] - bounds.low[a];
  label.stride = grid_stride(extents);
  label.first = bounds.low;
  // Samples per axis sit at offsets 0, s, 2s and so on within the extent. An extent of 10 with
  // stride 3 gives 4 samples at 0, 3, 6 and 9, so the last sample stays inside the bounds.
  for (int a = 0; a < 3; ++a) label.dims[a] = (extents[a] - 1) / label.stride + 1;
  const std::size_t row = label.dims[0], layer = row * label.dims[1];
  const std::size_t count = layer * label.dims[2];
  // The word count is rounded up; bits past count stay 0.
  label.bits.assign((count + 63) / 64, 0);
  // Whole 64-bit words per task, so tasks never share a word.
  parallel_for(label.bits.size(), 256, [&](std::size_t begin, std::size_t end) {
    for (std::size_t w = begin; w < end; ++w) {
      uint64_t word = 0;
      for (std::size_t n = w * 64; n < std::min(count, (w + 1) * 64); ++n) {
        // Sample n is split x fastest, then y, then z, which is the order Label::at reads.
        const std::size_t i = n % row, j = (n / row) % label.dims[1], k = n / layer;
        const uint32_t s = label.stride;
        if (mask(label.first[0] + uint32_t(i) * s, label.first[1] + uint32_t(j) * s, label.first[2] + uint32_t(k) * s))
          word |= uint64_t(1) << (n & 63);
      }
      label.bits[w] = word;
    }
  });
  return label;
}

Mesh Label::surface(const Volume& volume) const {
  // The field: one sample larger on every side, +1 on set samples, -1 elsewhere.
  Volume field;
  // A margin of one sample on every side keeps the field's border at -1, so the surface closes
  // around samples on the edge of the grid.
  for (int a = 0; a < 3; ++a) field.dims[a] = dims[a] + 2;
  field.voxels.assign(field.voxel_count(), -1);
  parallel_for(dims[2], 1, [&](std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k)
      for (std::size_t j = 0; j < dims[1]; ++j)
        for (std::size_t i = 0; i < dims[0]; ++i)
          if (at(i, j, k)) field.voxels[field.index(i + 1, j + 1, k + 1)] = 1;
  });
  Mesh mesh = surface_nets(field, 0.0f, 1);
  // Frees the field before the neighbour lists and the relaxation take memory.
  field = Volume{};
  if (mesh.empty()) return {};
  // Relaxation works on a double copy of the surface-net vertices, which are still in field
  // coordinates.
  std::vector<double> grid(mesh.positions.begin(), mesh.positions.end());
  relax(grid, neighbours_of(mesh));
  // Field coordinate g is the voxel first + stride (g - 1).
  for (std::size_t v = 0; v < mesh.vertex_count(); ++v) {
    Vec3 world = volume.origin;
    for (int a = 0; a < 3; ++a) {
      // For example, first 20, stride 3 and g = 2.5 give voxel 20 + 3 × 1.5 = 24.5.
      const double voxel = double(first[a]) + double(stride) * (grid[3 * v + a] - 1);
      // The world position is the volume origin plus each axis direction scaled by its spacing and
      // the voxel coordinate.
      for (int c = 0; c < 3; ++c) world[c] += volume.axes[a][c] * volume.spacing[a] * voxel;
    }
    for (int c = 0; c < 3; ++c) mesh.positions[3 * v + c] = float(world[c]);
  }
  segment_masks::wind_outwards(mesh);
  return mesh;
}

Mesh surface_of(const Volume& volume, const VoxelMask& mask, const VoxelBox& box) {
  const auto label = label_of(volume, mask, box);
  // A mask with no set voxel in box gives an empty mesh.
  return label ? label->surface(volume) : Mesh{};
}

}  // namespace vt
