// Surface nets on the grid of every stride-th sample: a vertex at the mean crossing of
// each crossed cell, a quad of the four cells around each crossed edge split along one
// fixed diagonal, normals from the full-resolution gradient.
#include <algorithm>
#include <cmath>
#include <utility>

#include "base/pool.h"
#include "surface/grid.h"
#include "surface/surface.h"

namespace vt {

namespace {

using surface_grid::WorldFrame;

constexpr uint32_t kNoVertex = 0xFFFFFFFFu;

struct Grid {
  const Volume& volume;
  float iso;
  std::size_t s;           // stride
  std::size_t n[3];        // samples per axis on the sub-sampled grid
  std::size_t cells[3];    // n - 1

};

// Vertices of one piece of cell rows, in cell order, and the piece's triangles.
struct Piece {
  std::vector<float> positions;
  std::vector<uint32_t> row_counts;  // vertices per cell row of the piece
  std::vector<uint32_t> columns;     // cell column i of each vertex
  std::vector<uint8_t> edges;        // bit a: the cell's lowest corner's edge along axis a is crossed
  std::vector<uint8_t> above;        // whether that lowest corner is above iso
  std::vector<uint32_t> triangles;
};

// The cell's crossed-edge mean, as grid coordinates relative to the cell's lowest corner.
void mean_crossing(const float (&v)[8], int mask, double (&at)[3]) {
  static constexpr int kEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                        {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  double sum[3] = {0, 0, 0};
  int count = 0;
  for (const auto& edge : kEdges) {
    const int a = edge[0], b = edge[1];
    if (((mask >> a) & 1) == ((mask >> b) & 1)) continue;
    const double t = surface_grid::crossing(v[a], v[b]);
    surface_grid::add_edge_point(a, b, t, sum);
    ++count;
  }
  for (int axis = 0; axis < 3; ++axis) at[axis] = sum[axis] / count;
}

// Scratch rows of one piece: the four sample rows around a cell row (r = dy + 2 dz).
struct RowScratch {
  std::vector<float> values[4];
  std::vector<uint8_t> side;  // per column: 0 all four samples below, 2 all above, 1 mixed
  std::size_t j = 0, k = 0;
  bool loaded = false;
};

void load_row(const Grid& grid, std::size_t j, std::size_t k, std::vector<float>& row) {
  const int16_t* first = grid.volume.voxels.data() + grid.volume.index(0, j * grid.s, k * grid.s);
  row.resize(grid.n[0]);
  for (std::size_t i = 0; i < grid.n[0]; ++i) row[i] = float(first[i * grid.s]) - grid.iso;
}

void load_rows(const Grid& grid, std::size_t j, std::size_t k, RowScratch& scratch) {
  // The next cell row of the same layer shares two of its sample rows with this one.
  const bool next_in_layer = scratch.loaded && scratch.k == k && scratch.j + 1 == j;
  for (int dz = 0; dz < 2; ++dz) {
    if (next_in_layer) std::swap(scratch.values[2 * dz], scratch.values[2 * dz + 1]);
    else load_row(grid, j, k + dz, scratch.values[2 * dz]);
    load_row(grid, j + 1, k + dz, scratch.values[2 * dz + 1]);
  }
  scratch.j = j, scratch.k = k, scratch.loaded = true;
  const std::size_t n0 = grid.n[0];
  scratch.side.resize(n0);
  for (std::size_t i = 0; i < n0; ++i) {
    const int above = int(scratch.values[0][i] > 0) + int(scratch.values[1][i] > 0) +
                      int(scratch.values[2][i] > 0) + int(scratch.values[3][i] > 0);
    scratch.side[i] = uint8_t(above == 0 ? 0 : above == 4 ? 2 : 1);
  }
}

void cell_row(const Grid& grid, const WorldFrame& frame, std::size_t j, std::size_t k, RowScratch& scratch,
              Piece& piece) {
  load_rows(grid, j, k, scratch);
  const std::size_t before = piece.columns.size();
  for (std::size_t i = 0; i + 1 < grid.n[0]; ++i) {
    if (scratch.side[i] == scratch.side[i + 1] && scratch.side[i] != 1) continue;
    float v[8];
    int mask = 0;
    for (int c = 0; c < 8; ++c) {
      v[c] = scratch.values[c >> 1][i + (c & 1)];
      mask |= (v[c] > 0) << c;
    }
    if (mask == 0 || mask == 255) continue;
    double at[3];
    mean_crossing(v, mask, at);
    const double s = double(grid.s);
    frame.append((i + at[0]) * s, (j + at[1]) * s, (k + at[2]) * s, piece.positions);
    piece.columns.push_back(uint32_t(i));
    const int low = mask & 1;
    piece.edges.push_back(uint8_t((low != ((mask >> 1) & 1)) | ((low != ((mask >> 2) & 1)) << 1) |
                                  ((low != ((mask >> 4) & 1)) << 2)));
    piece.above.push_back(uint8_t(low));
  }
  piece.row_counts.push_back(uint32_t(piece.columns.size() - before));
}

// Every vertex's cell column, and where each cell row's vertices start, over all pieces.
struct VertexRows {
  std::vector<uint32_t> columns;
  std::vector<uint32_t> row_first;  // rows + 1
};

// Vertex index by column for one cell row at a time, cleared again after use.
class RowLookup {
 public:
  explicit RowLookup(std::size_t columns) : index_(columns, kNoVertex) {}
  void fill(const VertexRows& rows, std::size_t row) {
    row_ = row;
    for (uint32_t v = rows.row_first[row]; v < rows.row_first[row + 1]; ++v) index_[rows.columns[v]] = v;
  }
  void clear(const VertexRows& rows) {
    for (uint32_t v = rows.row_first[row_]; v < rows.row_first[row_ + 1]; ++v) index_[rows.columns[v]] = kNoVertex;
  }
  uint32_t operator[](std::size_t column) const { return index_[column]; }

 private:
  std::vector<uint32_t> index_;
  std::size_t row_ = 0;
};

// Quads of the crossed edges starting at the lowest corner of each vertex cell in rows
// [first, last). Row r is cell row j = r % rows_per_slice of cell layer k = r / rows_per_slice.
void piece_quads(const Grid& grid, const VertexRows& rows, const Piece& piece, std::size_t first,
                 std::size_t last, std::vector<uint32_t>& triangles) {
  const std::size_t per_slice = grid.cells[1];
  // here, below in j, below in k, below in both
  RowLookup d(grid.cells[0]), a_or_c(grid.cells[0]), k_below(grid.cells[0]), both(grid.cells[0]);
  auto emit = [&](uint32_t b, uint32_t c, uint32_t dd, uint32_t a, bool above) {
    if (above)
      triangles.insert(triangles.end(), {b, c, dd, b, dd, a});
    else
      triangles.insert(triangles.end(), {b, dd, c, b, a, dd});
  };
  std::size_t local = 0;
  for (std::size_t r = first; r < last; ++r) {
    const std::size_t j = r % per_slice, k = r / per_slice;
    const bool has_j = j > 0, has_k = k > 0;
    d.fill(rows, r);
    if (has_j) a_or_c.fill(rows, r - 1);
    if (has_k) k_below.fill(rows, r - per_slice);
    if (has_j && has_k) both.fill(rows, r - per_slice - 1);
    for (uint32_t v = rows.row_first[r]; v < rows.row_first[r + 1]; ++v, ++local) {
      const std::size_t i = rows.columns[v];
      const uint8_t edges = piece.edges[local];
      const bool above = piece.above[local];
      // Along x: u = y, w = z.  c = (0,-1) is k below, a = (-1,0) is j below.
      if ((edges & 1) && has_j && has_k) emit(both[i], k_below[i], v, a_or_c[i], above);
      // Along y: u = z, w = x.  c = column before, a = k below.
      if ((edges & 2) && has_k && i > 0) emit(k_below[i - 1], d[i - 1], v, k_below[i], above);
      // Along z: u = x, w = y.  c = j below, a = column before.
      if ((edges & 4) && has_j && i > 0) emit(a_or_c[i - 1], a_or_c[i], v, d[i - 1], above);
    }
    d.clear(rows);
    if (has_j) a_or_c.clear(rows);
    if (has_k) k_below.clear(rows);
    if (has_j && has_k) both.clear(rows);
  }
}

// Negated gradient at a vertex given by grid coordinates, in world axes, normalised: central
// differences of trilinear samples one voxel ahead and behind along each axis (the samples
// clamped to the grid). The six samples share their interpolation weights.
void gradient_normal(const Volume& volume, const double (&at)[3], float* normal) {
  long base[3], top[3];
  double f[3];
  for (int a = 0; a < 3; ++a) {
    top[a] = long(volume.dims[a]) - 1;
    const double c = std::clamp(at[a], 0.0, double(top[a]));
    base[a] = long(c);
    f[a] = c - double(base[a]);
  }
  auto sample = [&](int axis, long shift) {
    double sum = 0;
    for (int corner = 0; corner < 8; ++corner) {
      long p[3];
      double weight = 1;
      for (int a = 0; a < 3; ++a) {
        const long d = (corner >> a) & 1;
        weight *= d ? f[a] : 1 - f[a];
        p[a] = std::clamp(base[a] + d + (a == axis ? shift : 0), 0L, top[a]);
      }
      if (weight != 0) sum += weight * volume.voxels[volume.index(p[0], p[1], p[2])];
    }
    return sum;
  };
  double world[3] = {0, 0, 0};
  for (int a = 0; a < 3; ++a) {
    const double local = (sample(a, 1) - sample(a, -1)) / (2 * volume.spacing[a]);
    for (int c = 0; c < 3; ++c) world[c] -= volume.axes[a][c] * local;
  }
  const double length = std::sqrt(world[0] * world[0] + world[1] * world[1] + world[2] * world[2]);
  for (int c = 0; c < 3; ++c) normal[c] = length > 0 ? float(world[c] / length) : 0.0f;
}

// Grid coordinates of a vertex from its world position (the frame's inverse).
void grid_coordinates(const Volume& volume, const float* position, double (&at)[3]) {
  double offset[3];
  for (int c = 0; c < 3; ++c) offset[c] = position[c] - volume.origin[c];
  for (int a = 0; a < 3; ++a) {
    const auto& axis = volume.axes[a];
    at[a] = (offset[0] * axis[0] + offset[1] * axis[1] + offset[2] * axis[2]) / volume.spacing[a];
  }
}

bool usable(const Volume& volume, std::size_t stride) {
  for (int a = 0; a < 3; ++a)
    if (volume.dims[a] < 2 || stride > volume.dims[a] - 1) return false;
  return true;
}

}  // namespace

Mesh surface_nets(const Volume& volume, float iso, int stride) {
  const std::size_t s = std::size_t(std::max(stride, 1));
  if (!usable(volume, s)) return {};
  Grid grid{volume, iso, s, {}, {}};
  for (int a = 0; a < 3; ++a) {
    grid.n[a] = (volume.dims[a] - 1) / s + 1;
    grid.cells[a] = grid.n[a] - 1;
  }
  const WorldFrame frame(volume);
  const std::size_t rows = grid.cells[1] * grid.cells[2];
  const auto bounds = range_bounds(rows, 16);
  std::vector<Piece> pieces(bounds.size() - 1);
  parallel_chunks(pieces.size(), [&](std::size_t p) {
    RowScratch scratch;
    for (std::size_t row = bounds[p]; row < bounds[p + 1]; ++row)
      cell_row(grid, frame, row % grid.cells[1], row / grid.cells[1], scratch, pieces[p]);
  });

  VertexRows vertex_rows;
  vertex_rows.row_first.reserve(rows + 1);
  vertex_rows.row_first.push_back(0);
  for (const auto& piece : pieces) {
    vertex_rows.columns.insert(vertex_rows.columns.end(), piece.columns.begin(), piece.columns.end());
    for (uint32_t count : piece.row_counts) vertex_rows.row_first.push_back(vertex_rows.row_first.back() + count);
  }
  parallel_chunks(pieces.size(), [&](std::size_t p) {
    piece_quads(grid, vertex_rows, pieces[p], bounds[p], bounds[p + 1], pieces[p].triangles);
  });

  Mesh mesh;
  std::size_t triangles = 0;
  for (const auto& piece : pieces) triangles += piece.triangles.size();
  mesh.positions.reserve(3 * std::size_t(vertex_rows.row_first.back()));
  mesh.indices.reserve(triangles);
  for (auto& piece : pieces) {
    mesh.positions.insert(mesh.positions.end(), piece.positions.begin(), piece.positions.end());
    mesh.indices.insert(mesh.indices.end(), piece.triangles.begin(), piece.triangles.end());
    piece = {};
  }
  mesh.normals.resize(mesh.positions.size());
  parallel_for(mesh.vertex_count(), 4096, [&](std::size_t begin, std::size_t end) {
    for (std::size_t v = begin; v < end; ++v) {
      double at[3];
      grid_coordinates(volume, &mesh.positions[3 * v], at);
      gradient_normal(volume, at, &mesh.normals[3 * v]);
    }
  });
  return mesh;
}

}  // namespace vt
