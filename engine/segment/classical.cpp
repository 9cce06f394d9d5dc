// Classical segmentation from the grey values alone: the scan's bone level, a plane parting the
// jaws, each jaw's bone cells flood-filled from a seed on the half-resolution grid, the teeth from
// the tooth finder, and the jaw objects as surface nets of the grey values at the bone level.
#include <cmath>
#include <deque>

#include "arch/geometry.h"
#include "base/pool.h"
#include "resample/resample.h"
#include "resample/vec3_math.h"
#include "segment/arch_frame.h"
#include "segment/masks.h"
#include "surface/surface.h"
#include "volume/levels.h"

namespace vt {

namespace {

using segment_masks::HeightMap;

constexpr double kBoneNominal = 300;  // HU
constexpr long kSearch = 5;           // cells around a seed
constexpr double kChinReach = 15;     // mm, horizontally around the chin point
constexpr double kWalkStep = 0.5;     // mm
constexpr int kWalkSteps = 80;
constexpr double kUpperReach = 30;    // mm above the parting plane

// The grid of every second voxel: cell (i, j, k) is voxel (2i, 2j, 2k).
struct HalfGrid {
  const Volume& volume;
  std::array<long, 3> dims;

  explicit HalfGrid(const Volume& v)
      : volume(v), dims{long(v.dims[0] + 1) / 2, long(v.dims[1] + 1) / 2, long(v.dims[2] + 1) / 2} {}
  std::size_t count() const { return std::size_t(dims[0]) * dims[1] * dims[2]; }
  std::size_t index(long i, long j, long k) const { return (std::size_t(k) * dims[1] + j) * dims[0] + i; }
  bool inside(long i, long j, long k) const {
    return i >= 0 && j >= 0 && k >= 0 && i < dims[0] && j < dims[1] && k < dims[2];
  }
  int16_t grey(long i, long j, long k) const { return volume.voxels[volume.index(2 * i, 2 * j, 2 * k)]; }
  Vec3 world(long i, long j, long k) const { return arch::world_of(volume, 2.0 * i, 2.0 * j, 2.0 * k); }
  std::array<long, 3> cell_of(const Vec3& p) const {
    const Vec3 index = VoxelFrame::of(volume).index_of(p);
    std::array<long, 3> c{};
    for (int a = 0; a < 3; ++a) c[a] = std::clamp(std::lround(index[a] * 0.5), 0L, dims[a] - 1);
    return c;
  }
};

using CellTest = std::function<bool(long, long, long)>;

// The qualifying cell nearest (squared index distance, first in scan order on ties) to a seed
// cell within 5 cells per axis.
std::optional<std::array<long, 3>> nearest_cell(const HalfGrid& grid, const std::array<long, 3>& seed,
                                                const CellTest& qualifies) {
  std::optional<std::array<long, 3>> best;
  long best_distance = 0;
  for (long k = seed[2] - kSearch; k <= seed[2] + kSearch; ++k)
    for (long j = seed[1] - kSearch; j <= seed[1] + kSearch; ++j)
      for (long i = seed[0] - kSearch; i <= seed[0] + kSearch; ++i) {
        if (!grid.inside(i, j, k) || !qualifies(i, j, k)) continue;
        const long d = (i - seed[0]) * (i - seed[0]) + (j - seed[1]) * (j - seed[1]) + (k - seed[2]) * (k - seed[2]);
        if (!best || d < best_distance) best = std::array<long, 3>{i, j, k}, best_distance = d;
      }
  return best;
}

// The qualifying cells 6-connected to the start, one byte per cell.
std::vector<uint8_t> flood(const HalfGrid& grid, const std::array<long, 3>& start, const CellTest& qualifies) {
  std::vector<uint8_t> set(grid.count(), 0);
  std::deque<std::array<long, 3>> queue{start};
  set[grid.index(start[0], start[1], start[2])] = 1;
  constexpr long kFaces[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  while (!queue.empty()) {
    const auto c = queue.front();
    queue.pop_front();
    for (const auto& f : kFaces) {
      const long i = c[0] + f[0], j = c[1] + f[1], k = c[2] + f[2];
      if (!grid.inside(i, j, k) || set[grid.index(i, j, k)] || !qualifies(i, j, k)) continue;
      set[grid.index(i, j, k)] = 1;
      queue.push_back({i, j, k});
    }
  }
  return set;
}

struct Parting {
  Plane plane;
  Vec3 seed;  // where the jaws' flood fills start
};

// Without a bite plane: the top of the bone connected to the chin, and the gap above it.
std::optional<Parting> parting_from_chin(const Volume& volume, int16_t bone, double bone_level) {
  const auto chin = pogonion(volume);
  if (!chin) return std::nullopt;
  const HalfGrid grid(volume);
  const CellTest bright = [&](long i, long j, long k) { return grid.grey(i, j, k) >= bone; };
  const auto start = nearest_cell(grid, grid.cell_of(*chin), bright);
  if (!start) return std::nullopt;
  const auto connected = flood(grid, *start, bright);
  std::optional<Vec3> highest;
  for (long k = 0; k < grid.dims[2]; ++k)
    for (long j = 0; j < grid.dims[1]; ++j)
      for (long i = 0; i < grid.dims[0]; ++i) {
        if (!connected[grid.index(i, j, k)]) continue;
        const Vec3 p = grid.world(i, j, k);
        if (std::hypot(p[0] - (*chin)[0], p[1] - (*chin)[1]) > kChinReach) continue;
        if (!highest || p[2] > (*highest)[2]) highest = p;
      }
  if (!highest) return std::nullopt;
  const Vec3 up{0, 0, 1};
  double gap = 10;  // the plane lies 5 mm above the top when no other jaw is met
  for (int s = 1; s <= kWalkSteps; ++s) {
    const Vec3 q = vec3::add(*highest, vec3::scale(up, kWalkStep * s));
    if (sample_at(volume, q) < bone_level) continue;
    const auto c = grid.cell_of(q);
    if (connected[grid.index(c[0], c[1], c[2])]) continue;
    gap = kWalkStep * s;
    break;
  }
  return Parting{Plane{vec3::add(*highest, vec3::scale(up, gap / 2)), up}, *highest};
}

std::optional<Parting> parting_plane(const Volume& volume, int16_t bone, double bone_level) {
  if (const auto b = bite(volume); b && !b->mandible.points.empty())
    return Parting{b->plane, b->mandible.points[b->mandible.points.size() / 2]};
  return parting_from_chin(volume, bone, bone_level);
}

// A jaw's bone cells on the half-resolution grid, flood-filled from a seed within a band of
// heights above the parting plane; none when no bone lies near the seed.
std::optional<std::vector<uint8_t>> jaw_cells(const Volume& volume, const Parting& parting, int16_t bone,
                                              double low, double high, const Vec3& seed) {
  const HalfGrid grid(volume);
  const CellTest qualifies = [&](long i, long j, long k) {
    if (grid.grey(i, j, k) < bone) return false;
    const double h = parting.plane.height(grid.world(i, j, k));
    return h >= low && h <= high;
  };
  const auto start = nearest_cell(grid, grid.cell_of(seed), qualifies);
  if (!start) return std::nullopt;
  return flood(grid, *start, qualifies);
}

// The upper jaw's seed: the first bright point on the normal through the seed, 0.5 ... 30 mm up.
std::optional<Vec3> upper_seed(const Volume& volume, const Parting& parting, double bone_level) {
  const Plane& plane = parting.plane;
  for (int s = 1; s <= int(kUpperReach / kWalkStep); ++s) {
    const Vec3 q = vec3::add(parting.seed, vec3::scale(plane.normal, kWalkStep * s - plane.height(parting.seed)));
    if (sample_at(volume, q) >= bone_level) return q;
  }
  return std::nullopt;
}

// What the jaw object holds at a voxel: -1 nothing, 0 the grey value decides, +1 always.
using Region = std::function<int(uint32_t, uint32_t, uint32_t)>;

// Whether any of the half-resolution cells nearest a voxel is set.
bool near_cell(const HalfGrid& grid, const std::vector<uint8_t>& cells, uint32_t x, uint32_t y, uint32_t z) {
  const long i0 = x / 2, j0 = y / 2, k0 = z / 2;
  const long i1 = std::min(long(x + 1) / 2, grid.dims[0] - 1), j1 = std::min(long(y + 1) / 2, grid.dims[1] - 1),
             k1 = std::min(long(z + 1) / 2, grid.dims[2] - 1);
  for (long k = k0; k <= k1; ++k)
    for (long j = j0; j <= j1; ++j)
      for (long i = i0; i <= i1; ++i)
        if (cells[grid.index(i, j, k)]) return true;
  return false;
}

// Surface nets of the grey values at the bone level within a region, on the grid of every s-th
// voxel of the region's box (s by the cell budget), with a margin outside.
Mesh grey_surface(const Volume& volume, const VoxelBox& box, const Region& region, int16_t bone) {
  if (box.empty()) return {};
  std::array<uint32_t, 3> extents{};
  for (int a = 0; a < 3; ++a) extents[a] = box.high[a] - box.low[a];
  const uint32_t s = grid_stride(extents);
  Volume field;
  for (int a = 0; a < 3; ++a) {
    field.dims[a] = (extents[a] - 1) / s + 3;
    field.spacing[a] = volume.spacing[a] * s;
  }
  field.axes = volume.axes;
  field.origin = arch::world_of(volume, double(box.low[0]) - s, double(box.low[1]) - s, double(box.low[2]) - s);
  const int16_t outside = int16_t(std::max(-32768, bone - 1)), inside = int16_t(std::min(32767, bone + 1));
  field.voxels.assign(field.voxel_count(), outside);
  parallel_for(field.dims[2] - 2, 1, [&](std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k)
      for (std::size_t j = 0; j + 2 < field.dims[1]; ++j)
        for (std::size_t i = 0; i + 2 < field.dims[0]; ++i) {
          const uint32_t x = box.low[0] + uint32_t(i) * s, y = box.low[1] + uint32_t(j) * s,
                         z = box.low[2] + uint32_t(k) * s;
          const int kind = region(x, y, z);
          const int16_t grey = volume.voxels[volume.index(x, y, z)];
          field.voxels[field.index(i + 1, j + 1, k + 1)] =
              kind < 0 ? std::min(grey, outside) : kind > 0 ? std::max(grey, inside) : grey;
        }
  });
  Mesh mesh = surface_nets(field, float(bone) - 0.5f, 1);
  segment_masks::wind_outwards(mesh);
  return mesh;
}

// The voxel box of a half-resolution cell set.
VoxelBox box_of_cells(const HalfGrid& grid, const std::vector<uint8_t>& cells) {
  VoxelBox box{{~0u, ~0u, ~0u}, {0, 0, 0}};
  for (long k = 0; k < grid.dims[2]; ++k)
    for (long j = 0; j < grid.dims[1]; ++j)
      for (long i = 0; i < grid.dims[0]; ++i) {
        if (!cells[grid.index(i, j, k)]) continue;
        const long at[3] = {i, j, k};
        for (int a = 0; a < 3; ++a) {
          box.low[a] = std::min(box.low[a], uint32_t(std::max(0L, 2 * at[a] - 1)));
          box.high[a] = std::max(box.high[a], uint32_t(std::min(long(grid.volume.dims[a]), 2 * at[a] + 2)));
        }
      }
  return box.low[0] == ~0u ? VoxelBox{} : box;
}

// The arch curves and fronts of the CT, for the tooth finder.
ArchGeometry ct_geometry(const Volume& volume, const Plane& plane) {
  ArchGeometry geometry{plane, {}, {}, {}, {}};
  if (auto lower = find_arch(volume, {}, Jaw::mandible, 1500)) geometry.lower_arch = lower->points;
  if (auto upper = find_arch(volume, {}, Jaw::maxilla, 1500)) geometry.upper_arch = upper->points;
  return geometry;
}

// Every second tooth voxel per axis, by jaw (lower, upper), in patient mm.
std::array<std::vector<Vec3>, 2> tooth_points(const Volume& volume, const teeth::ToothVoxels& voxels) {
  std::array<std::vector<Vec3>, 2> points;
  const VoxelBox& box = voxels.search;
  for (uint32_t z = box.low[2]; z < box.high[2]; z += 2)
    for (uint32_t y = box.low[1]; y < box.high[1]; y += 2)
      for (uint32_t x = box.low[0]; x < box.high[0]; x += 2)
        if (const int c = voxels.at(volume, x, y, z)) points[c == 3 ? 1 : 0].push_back(arch::world_of(volume, x, y, z));
  return points;
}

// The tooth finder follows the dentition's own curve and front, where the tooth voxels show them.
void follow_dentition(const Volume& volume, const teeth::ToothVoxels& voxels, const Plane& plane,
                      teeth::ArchFrame& frame) {
  const auto points = tooth_points(volume, voxels);
  std::vector<Vec3> both = points[0];
  both.insert(both.end(), points[1].begin(), points[1].end());
  const auto front = teeth::front_of(both, plane);
  for (bool upper : {false, true}) {
    const auto& jaw = points[upper ? 1 : 0];
    auto& line = upper ? frame.upper : frame.lower;
    if (const auto through = teeth_arch(jaw, plane.point, plane.normal)) {
      std::vector<teeth::Point2> flat;
      for (const auto& p : through->points) flat.push_back(frame.drop(p));
      if (auto dentition = teeth::ArchLine::through(std::move(flat))) line = std::move(dentition);
    }
    if (line && front) line->midline = line->locate(frame.drop(*front)).first;
  }
}

}  // namespace

std::vector<SegmentObject> segment(const Volume& volume) {
  if (volume.voxel_count() == 0) return {};
  const arch::GreyScale scale = arch::GreyScale::of(levels(volume));
  const double bone_level = scale.level(kBoneNominal);
  const int16_t bone = scale.voxel_level(kBoneNominal);
  const auto parting = parting_plane(volume, bone, bone_level);
  if (!parting) return {};

  teeth::ArchFrame frame = teeth::ArchFrame::of(ct_geometry(volume, parting->plane));
  const auto voxels = teeth::tooth_voxels(volume, frame, {});
  if (voxels) follow_dentition(volume, *voxels, parting->plane, frame);
  std::optional<TeethRecord> record;
  std::optional<std::vector<uint8_t>> lower, upper;
  parallel_chunks(3, [&](std::size_t task) {
    if (task == 0 && voxels) record = teeth::find_teeth_in(volume, frame, *voxels);
    if (task == 1) lower = jaw_cells(volume, *parting, bone, -1e300, 0, parting->seed);
    if (task == 2)
      if (const auto seed = upper_seed(volume, *parting, bone_level))
        upper = jaw_cells(volume, *parting, bone, 0, kUpperReach, *seed);
  });

  const HalfGrid grid(volume);
  auto tooth_class = [&](uint32_t x, uint32_t y, uint32_t z) { return voxels ? voxels->at(volume, x, y, z) : 0; };
  // A voxel of one of the record's teeth of a jaw.
  auto in_tooth = [&](bool upper_jaw, uint32_t x, uint32_t y, uint32_t z) {
    if (!record) return false;
    const uint16_t label = record->label_at(x, y, z);
    return label && (record->fdi[label - 1] < 30) == upper_jaw && tooth_class(x, y, z) == (upper_jaw ? 3 : 4);
  };
  auto jaw_object = [&](const std::optional<std::vector<uint8_t>>& cells, bool upper_jaw, bool with_teeth,
                        uint32_t id) -> std::vector<SegmentObject> {
    if (!cells) return {};
    const Region region = [&](uint32_t x, uint32_t y, uint32_t z) {
      if (in_tooth(upper_jaw, x, y, z)) return with_teeth ? 1 : -1;
      return near_cell(grid, *cells, x, y, z) ? 0 : -1;
    };
    return {{id, grey_surface(volume, box_of_cells(grid, *cells), region, bone)}};
  };
  return segment_masks::run_tasks({
      [&] { return jaw_object(lower, false, false, 1); },
      [&] { return jaw_object(lower, false, true, 2); },
      [&] { return jaw_object(upper, true, false, 3); },
      [&] { return jaw_object(upper, true, true, 4); },
      [&] { return record ? segment_masks::tooth_objects(volume, *record, tooth_class) : std::vector<SegmentObject>{}; },
  });
}

}  // namespace vt
