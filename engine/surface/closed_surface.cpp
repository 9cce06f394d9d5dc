// Marching cubes walked face by face. Each cell face pairs its sign-changing edges into
// segments running from the edge where a counter-clockwise walk (seen from outside the
// cell) enters the inside to the edge where it leaves; ambiguous faces keep the diagonal
// with the larger product connected. The segments chain into loops that wind
// counter-clockwise about the outward normal, and each loop is fanned into triangles.
// A fan diagonal lying on a cell face could be made by the neighbouring cell as well
// (an edge of four triangles), so a loop whose every fan has one is fanned around a
// vertex added at its centre instead.
#include <algorithm>
#include <array>

#include "base/pool.h"
#include "surface/grid.h"
#include "surface/surface.h"

namespace vt {

namespace {

using surface_grid::WorldFrame;

// Cell corners: c = dx + 2 dy + 4 dz. Cell edges, lower corner first.
constexpr int kEdgeCorners[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                     {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
// Faces, corners counter-clockwise seen from outside the cell.
constexpr int kFaces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4},
                              {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};

constexpr std::array<std::array<int, 8>, 8> edge_table() {
  std::array<std::array<int, 8>, 8> table{};
  for (int e = 0; e < 12; ++e) {
    table[kEdgeCorners[e][0]][kEdgeCorners[e][1]] = e;
    table[kEdgeCorners[e][1]][kEdgeCorners[e][0]] = e;
  }
  return table;
}
constexpr auto kEdgeBetween = edge_table();

// Bit f set when the edge lies on face f.
constexpr std::array<int, 12> edge_faces() {
  std::array<int, 12> faces{};
  for (int f = 0; f < 6; ++f)
    for (int m = 0; m < 4; ++m) faces[kEdgeBetween[kFaces[f][m]][kFaces[f][(m + 1) % 4]]] |= 1 << f;
  return faces;
}
constexpr auto kEdgeFaces = edge_faces();

// Marks a vertex added inside a cell (a loop's centre) until the layer's vertices are numbered.
constexpr uint32_t kCentreFlag = 0x80000000u;

class Field {
 public:
  explicit Field(const Volume& v) : v_(v), nx_(v.dims[0]), ny_(v.dims[1]) {}
  double at(std::size_t i, std::size_t j, std::size_t k) const { return v_.voxels[(k * ny_ + j) * nx_ + i]; }
  bool inside(std::size_t i, std::size_t j, std::size_t k) const { return at(i, j, k) > 0; }

 private:
  const Volume& v_;
  std::size_t nx_, ny_;
};

// The edge vertices of one z-slice: its x-edges, its y-edges, and the z-edges to the next
// slice, each group row by row. rows[axis][j] is where row j of that group starts.
struct SliceVertices {
  std::vector<float> positions;
  std::array<std::vector<uint32_t>, 3> rows;
};

struct Edge {
  int axis;  // 0 x, 1 y, 2 z
  std::size_t i, j, k;
};

bool crossed(const Field& field, const Edge& e) {
  const std::size_t i2 = e.i + (e.axis == 0), j2 = e.j + (e.axis == 1), k2 = e.k + (e.axis == 2);
  return field.inside(e.i, e.j, e.k) != field.inside(i2, j2, k2);
}

void add_vertex(const Field& field, const WorldFrame& frame, const Edge& e, std::vector<float>& out) {
  const std::size_t i2 = e.i + (e.axis == 0), j2 = e.j + (e.axis == 1), k2 = e.k + (e.axis == 2);
  const double t = std::clamp(surface_grid::crossing(field.at(e.i, e.j, e.k), field.at(i2, j2, k2)), 0.001, 0.999);
  frame.append(e.i + t * (e.axis == 0), e.j + t * (e.axis == 1), e.k + t * (e.axis == 2), out);
}

// Row lengths of each edge group: x-edges nx-1 per row, y-edges and z-edges nx per row.
std::size_t group_rows(int axis, std::size_t ny) { return axis == 1 ? ny - 1 : ny; }
std::size_t row_length(int axis, std::size_t nx) { return axis == 0 ? nx - 1 : nx; }

SliceVertices slice_vertices(const Field& field, const WorldFrame& frame, const std::array<uint32_t, 3>& dims,
                             std::size_t k) {
  SliceVertices slice;
  const int groups = k + 1 < dims[2] ? 3 : 2;
  for (int axis = 0; axis < groups; ++axis) {
    const std::size_t rows = group_rows(axis, dims[1]);
    slice.rows[axis].resize(rows + 1);
    for (std::size_t j = 0; j < rows; ++j) {
      slice.rows[axis][j] = uint32_t(slice.positions.size() / 3);
      for (std::size_t i = 0; i < row_length(axis, dims[0]); ++i) {
        const Edge e{axis, i, j, k};
        if (crossed(field, e)) add_vertex(field, frame, e, slice.positions);
      }
    }
    slice.rows[axis][rows] = uint32_t(slice.positions.size() / 3);
  }
  return slice;
}

// Global vertex index of every crossed edge in one row of one group (others untouched).
void index_row(const Field& field, const std::array<uint32_t, 3>& dims, int axis, std::size_t j, std::size_t k,
               uint32_t first, std::vector<uint32_t>& out) {
  uint32_t next = first;
  for (std::size_t i = 0; i < row_length(axis, dims[0]); ++i)
    if (crossed(field, {axis, i, j, k})) out[i] = next++;
}

// One cell's corner values, the global vertex of each crossed edge, and where the cell is.
struct Cell {
  double values[8];
  uint32_t edge_vertex[12];
  std::size_t i, j, k;
};

// The triangles of one layer of cells, and the loop centres it added.
struct LayerOutput {
  std::vector<uint32_t> triangles;
  std::vector<float> centres;
};

// Index of the first loop vertex whose fan has no diagonal lying on a cell face (such a
// diagonal could be made by the neighbouring cell too), or -1.
int fan_start(const int* edges, int size) {
  for (int s = 0; s < size; ++s) {
    bool clear = true;
    for (int t = 0; t < size && clear; ++t) {
      const int gap = (t - s + size) % size;
      if (gap > 1 && gap < size - 1) clear = (kEdgeFaces[edges[s]] & kEdgeFaces[edges[t]]) == 0;
    }
    if (clear) return s;
  }
  return -1;
}

// Adds the mean of the loop's edge vertices inside the cell; returns its flagged index.
uint32_t add_centre(const Cell& cell, const int* edges, int size, const WorldFrame& frame, LayerOutput& out) {
  double sum[3] = {0, 0, 0};
  for (int n = 0; n < size; ++n) {
    const int a = kEdgeCorners[edges[n]][0], b = kEdgeCorners[edges[n]][1];
    const double t = std::clamp(surface_grid::crossing(cell.values[a], cell.values[b]), 0.001, 0.999);
    surface_grid::add_edge_point(a, b, t, sum);
  }
  const auto local = uint32_t(out.centres.size() / 3);
  frame.append(cell.i + sum[0] / size, cell.j + sum[1] / size, cell.k + sum[2] / size, out.centres);
  return kCentreFlag | local;
}

// Chains the cell's face segments into loops and triangulates each loop: the fan from its
// first vertex whose diagonals all run through the cell, or else a fan around its centre.
void cell_triangles(const Cell& cell, const WorldFrame& frame, LayerOutput& out) {
  bool in[8];
  for (int c = 0; c < 8; ++c) in[c] = cell.values[c] > 0;
  int next[12];
  std::fill(std::begin(next), std::end(next), -1);
  for (const auto& face : kFaces) {
    int edges[4];
    bool entering[4], any = false;
    for (int m = 0; m < 4; ++m) {
      edges[m] = kEdgeBetween[face[m]][face[(m + 1) % 4]];
      entering[m] = !in[face[m]] && in[face[(m + 1) % 4]];
      any |= in[face[m]] != in[face[(m + 1) % 4]];
    }
    if (!any) continue;
    const bool four = in[face[0]] == in[face[2]] && in[face[1]] == in[face[3]] && in[face[0]] != in[face[1]];
    for (int m = 0; m < 4; ++m) {
      if (!entering[m]) continue;
      if (four) {
        // Corners m+1 and m+3 are inside, m and m+2 outside.
        const double inside_product = cell.values[face[(m + 1) % 4]] * cell.values[face[(m + 3) % 4]];
        const double outside_product = cell.values[face[m]] * cell.values[face[(m + 2) % 4]];
        const int exit = inside_product > outside_product ? (m + 3) % 4 : (m + 1) % 4;
        next[edges[m]] = edges[exit];
      } else {
        for (int step = 1; step < 4; ++step) {
          const int x = (m + step) % 4;
          if (in[face[x]] && !in[face[(x + 1) % 4]]) {
            next[edges[m]] = edges[x];
            break;
          }
        }
      }
    }
  }
  bool used[12] = {};
  int loop[12];
  for (int start = 0; start < 12; ++start) {
    if (next[start] < 0 || used[start]) continue;
    int size = 0;
    for (int e = start; e >= 0 && !used[e]; e = next[e]) {
      used[e] = true;
      loop[size++] = e;
    }
    const int first = fan_start(loop, size);
    if (first >= 0) {
      for (int t = 1; t + 1 < size; ++t)
        out.triangles.insert(out.triangles.end(), {cell.edge_vertex[loop[first]],
                                                   cell.edge_vertex[loop[(first + t) % size]],
                                                   cell.edge_vertex[loop[(first + t + 1) % size]]});
      continue;
    }
    const uint32_t centre = add_centre(cell, loop, size, frame, out);
    for (int t = 0; t < size; ++t)
      out.triangles.insert(out.triangles.end(),
                           {cell.edge_vertex[loop[t]], cell.edge_vertex[loop[(t + 1) % size]], centre});
  }
}

// Triangles of the cells between slices k and k + 1.
LayerOutput layer_triangles(const Field& field, const WorldFrame& frame, const std::array<uint32_t, 3>& dims,
                            const std::vector<SliceVertices>& slices, const std::vector<uint32_t>& slice_first,
                            std::size_t k) {
  const std::size_t nx = dims[0];
  LayerOutput out;
  // x[dy][dz], y[dz], z[dy]: indices of the crossed edges around the current cell row.
  std::vector<uint32_t> x[2][2], y[2], z[2];
  for (auto& row : {&x[0][0], &x[0][1], &x[1][0], &x[1][1], &y[0], &y[1], &z[0], &z[1]}) row->assign(nx, 0);
  for (std::size_t j = 0; j + 1 < dims[1]; ++j) {
    for (int d = 0; d < 2; ++d) {
      const auto& lower = slices[k];
      const auto& upper = slices[k + 1];
      index_row(field, dims, 0, j + d, k, slice_first[k] + lower.rows[0][j + d], x[d][0]);
      index_row(field, dims, 0, j + d, k + 1, slice_first[k + 1] + upper.rows[0][j + d], x[d][1]);
      index_row(field, dims, 2, j + d, k, slice_first[k] + lower.rows[2][j + d], z[d]);
      const auto& slice = d == 0 ? lower : upper;
      index_row(field, dims, 1, j, k + d, slice_first[k + d] + slice.rows[1][j], y[d]);
    }
    for (std::size_t i = 0; i + 1 < nx; ++i) {
      Cell cell{{}, {x[0][0][i], x[1][0][i], x[0][1][i], x[1][1][i], y[0][i], y[0][i + 1], y[1][i], y[1][i + 1],
                     z[0][i], z[0][i + 1], z[1][i], z[1][i + 1]},
                i, j, k};
      int inside = 0;
      for (int c = 0; c < 8; ++c) {
        cell.values[c] = field.at(i + (c & 1), j + ((c >> 1) & 1), k + (c >> 2));
        inside += cell.values[c] > 0;
      }
      if (inside != 0 && inside != 8) cell_triangles(cell, frame, out);
    }
  }
  return out;
}

}  // namespace

Mesh closed_surface(const Volume& volume) {
  const auto dims = volume.dims;
  if (dims[0] < 2 || dims[1] < 2 || dims[2] < 2) return {};
  const Field field(volume);
  const WorldFrame frame(volume);
  auto slices = parallel_map<SliceVertices>(dims[2], [&](std::size_t k) { return slice_vertices(field, frame, dims, k); });
  std::vector<uint32_t> slice_first(dims[2] + 1, 0);
  for (std::size_t k = 0; k < dims[2]; ++k)
    slice_first[k + 1] = slice_first[k] + uint32_t(slices[k].positions.size() / 3);
  auto layers = parallel_map<LayerOutput>(
      dims[2] - 1, [&](std::size_t k) { return layer_triangles(field, frame, dims, slices, slice_first, k); });

  Mesh mesh;
  for (auto& slice : slices) mesh.positions.insert(mesh.positions.end(), slice.positions.begin(), slice.positions.end());
  slices.clear();
  for (auto& layer : layers) {
    const auto first_centre = uint32_t(mesh.positions.size() / 3);
    for (uint32_t index : layer.triangles)
      mesh.indices.push_back(index & kCentreFlag ? first_centre + (index & ~kCentreFlag) : index);
    mesh.positions.insert(mesh.positions.end(), layer.centres.begin(), layer.centres.end());
    layer = {};
  }
  compute_normals(mesh);
  return mesh;
}

}  // namespace vt
