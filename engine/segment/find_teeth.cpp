// The tooth finder: tooth cells on a coarse grid, their distance map and watershed basins, the
// basins merged and split along the arch by typical tooth widths, accepted near the arch,
// placed relative to the midline and numbered per quadrant.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <cstdlib>

#include "arch/geometry.h"
#include "base/pool.h"
#include "segment/arch_frame.h"

namespace vt {

namespace {

using teeth::ArchFrame;

constexpr double kMerge = 0.4;            // mm of distance-map dip that keeps two basins apart
constexpr double kBin = 0.35;             // mm, arch bins of the split
constexpr double kArchReach = 12;         // mm from the arch curve to a tooth's centroid
constexpr double kSmallest = 30;          // mm³ of a tooth
constexpr double kCrownReach = 12;        // mm from the bite plane to a crown (grey route)
constexpr double kThinnest = 1.0;         // mm, the least depth of a tooth found from grey values
constexpr double kOffshootDepth = 0.6;    // of a neighbour's depth
constexpr double kOffshootVolume = 1.0 / 3;  // of a neighbour's volume
constexpr double kContactGap = 1.5;       // mm between neighbours that touch
constexpr double kMidlineMove = 3.0;      // mm
constexpr std::size_t kPerQuadrant = 8;

struct Grid {
  std::array<uint32_t, 3> first{}, dims{};
  uint32_t cell = 1;
  std::size_t count() const { return std::size_t(dims[0]) * dims[1] * dims[2]; }
  std::array<uint32_t, 3> voxel(std::size_t c) const {
    return {first[0] + uint32_t(c % dims[0]) * cell, first[1] + uint32_t((c / dims[0]) % dims[1]) * cell,
            first[2] + uint32_t(c / (std::size_t(dims[0]) * dims[1])) * cell};
  }
};

// One tooth cell: its grid index, region, depth (distance to the nearest cell without tooth),
// height and arch position.
struct Cell {
  uint32_t index;
  uint32_t region;
  float depth = 0, height = 0, arch = 0;
};

struct Region {
  Vec3 sum{0, 0, 0};
  std::size_t count = 0;
  double low = 1e300, high = -1e300;       // heights
  double first = 1e300, last = -1e300;     // arch positions
  bool upper = false;
  bool on_arch = false;                    // its jaw has an arch line
  float depth = 0;                         // the largest distance of its cells to the tooth surface, mm
  bool offshoot = false;                   // a shallow part of a deeper neighbour (see offshoots)

  void add(const Vec3& p, double height, double arch) {
    for (int c = 0; c < 3; ++c) sum[c] += p[c];
    ++count;
    low = std::min(low, height), high = std::max(high, height);
    first = std::min(first, arch), last = std::max(last, arch);
  }
  void join(const Region& o) {
    for (int c = 0; c < 3; ++c) sum[c] += o.sum[c];
    count += o.count;
    low = std::min(low, o.low), high = std::max(high, o.high);
    first = std::min(first, o.first), last = std::max(last, o.last);
  }
  double range() const { return last - first; }
  Vec3 centroid() const { return {sum[0] / double(count), sum[1] / double(count), sum[2] / double(count)}; }
};

struct Touch {
  uint32_t a, b;
  bool sideways;  // they touch across a face of grid axis 0 or 1
  std::size_t faces;
};

struct Finder {
  const Volume& volume;
  const ArchFrame& frame;
  bool labelled;
  Grid grid;
  std::vector<uint8_t> cell_class;  // 0, 3 upper, 4 lower
  std::vector<Cell> cells;

  Vec3 world(std::size_t c) const {
    const auto v = grid.voxel(c);
    return arch::world_of(volume, v[0], v[1], v[2]);
  }
  double cell_volume() const {
    return double(grid.cell) * grid.cell * grid.cell * volume.spacing[0] * volume.spacing[1] * volume.spacing[2];
  }
  double midline(bool upper) const { return frame.line(upper)->midline; }
};

Grid grid_of(const Volume& volume, const VoxelBox& bounds) {
  Grid grid;
  std::array<uint32_t, 3> extents{};
  for (int a = 0; a < 3; ++a) extents[a] = bounds.high[a] - bounds.low[a];
  grid.cell = grid_stride(extents);
  for (int a = 0; a < 3; ++a) {
    const long low = std::max(0L, long(bounds.low[a]) - long(grid.cell));
    const long high = std::min(long(volume.dims[a]) - 1, long(bounds.high[a]) - 1 + long(grid.cell));
    grid.first[a] = uint32_t(low);
    grid.dims[a] = uint32_t((high - low) / grid.cell + 1);
  }
  return grid;
}

// Region statistics over the cells, jaws from the labels or from the centroid's side.
std::vector<Region> region_stats(Finder& f, uint32_t regions) {
  std::vector<Region> stats(regions + 1);
  std::vector<std::array<std::size_t, 2>> classes(regions + 1, {0, 0});
  for (const Cell& c : f.cells) {
    const Vec3 p = f.world(c.index);
    for (int k = 0; k < 3; ++k) stats[c.region].sum[k] += p[k];
    ++stats[c.region].count;
    ++classes[c.region][f.cell_class[c.index] == 3 ? 1 : 0];
  }
  for (uint32_t r = 1; r <= regions; ++r) {
    Region& s = stats[r];
    if (!s.count) continue;
    s.upper = f.labelled ? classes[r][1] >= classes[r][0] : f.frame.height(s.centroid()) > 0;
    s.on_arch = f.frame.line(s.upper).has_value();
    s.sum = {0, 0, 0}, s.count = 0;
  }
  for (Cell& c : f.cells) {
    Region& s = stats[c.region];
    const Vec3 p = f.world(c.index);
    c.height = float(f.frame.height(p));
    c.arch = s.on_arch ? float(f.frame.line(s.upper)->locate(f.frame.drop(p)).first) : 0.0f;
    s.add(p, c.height, c.arch);
    s.depth = std::max(s.depth, c.depth);
  }
  return stats;
}

// Pairs of regions whose cells touch across a face, with how many faces and whether sideways.
std::vector<Touch> touches(const Finder& f, const std::vector<uint32_t>& region_of_cell) {
  std::map<std::pair<uint32_t, uint32_t>, Touch> found;
  const std::size_t nx = f.grid.dims[0], ny = f.grid.dims[1], nz = f.grid.dims[2];
  const std::size_t step[3] = {1, nx, nx * ny};
  for (const Cell& c : f.cells) {
    const std::size_t at[3] = {c.index % nx, (c.index / nx) % ny, c.index / (nx * ny)};
    const std::size_t size[3] = {nx, ny, nz};
    for (int axis = 0; axis < 3; ++axis) {
      if (at[axis] + 1 >= size[axis]) continue;
      const uint32_t other = region_of_cell[c.index + step[axis]];
      const uint32_t mine = region_of_cell[c.index];
      if (!other || other == mine) continue;
      const auto key = std::minmax(mine, other);
      auto& t = found.try_emplace(key, Touch{key.first, key.second, false, 0}).first->second;
      t.sideways = t.sideways || axis < 2;
      ++t.faces;
    }
  }
  std::vector<Touch> out;
  for (const auto& [key, t] : found) out.push_back(t);
  return out;
}

struct Joins {
  std::vector<uint32_t> parent;
  uint32_t root(uint32_t r) {
    while (parent[r] != r) r = parent[r] = parent[parent[r]];
    return r;
  }
};

// Joins touching regions of one jaw while `joinable` says so, repeated until nothing changes.
template <typename Joinable>
void merge_pass(std::vector<Region>& stats, Joins& joins, const std::vector<Touch>& pairs, Joinable&& joinable) {
  for (bool changed = true; changed;) {
    changed = false;
    for (const Touch& t : pairs) {
      uint32_t a = joins.root(t.a), b = joins.root(t.b);
      if (a == b || stats[a].upper != stats[b].upper || !stats[a].on_arch || !stats[b].on_arch) continue;
      if (!joinable(t, stats[a], stats[b])) continue;
      if (b < a) std::swap(a, b);
      joins.parent[b] = a;
      stats[a].join(stats[b]);
      changed = true;
    }
  }
}

// Regions stacked along the arch (a crown and its root): their arch ranges overlap by at least
// half of the shorter range (taking at least 0.25 mm).
bool stacked(const Touch&, const Region& a, const Region& b) {
  const double overlap = std::min(a.last, b.last) - std::max(a.first, b.first);
  return overlap >= 0.5 * std::max(std::min(a.range(), b.range()), 0.5);
}

// Whether two regions together are no longer along the arch than the largest accepted width of
// one tooth at their joined middle.
bool one_tooth(const Finder& f, const Region& a, const Region& b) {
  const double first = std::min(a.first, b.first), last = std::max(a.last, b.last);
  const double middle = std::fabs((first + last) / 2 - f.midline(a.upper));
  return last - first <= ToothWidths::widest(a.upper, middle);
}

// Both merge passes: stacked regions, then side by side neighbours that together make one tooth.
void merge_regions(const Finder& f, std::vector<Region>& stats, Joins& joins, const std::vector<Touch>& pairs) {
  merge_pass(stats, joins, pairs, stacked);
  merge_pass(stats, joins, pairs, [&](const Touch& t, const Region& a, const Region& b) {
    return t.sideways && one_tooth(f, a, b);
  });
}

Joins no_joins(uint32_t regions) {
  Joins joins;
  joins.parent.resize(regions + 1);
  std::iota(joins.parent.begin(), joins.parent.end(), 0);
  return joins;
}

std::vector<uint32_t> region_of_cells(const Finder& f) {
  std::vector<uint32_t> out(f.grid.count(), 0);
  for (const Cell& c : f.cells) out[c.index] = c.region;
  return out;
}

// Cuts regions that span more than 1.45 typical teeth into as many pieces as typical teeth they
// span, at the thinnest places along the arch near the typical contacts; answers, per region
// afterwards, whether the split made it. Teeth are counted along the width table, so a region
// holding a premolar and a molar counts two teeth, not the length over the width at its middle.
std::vector<uint8_t> split_regions(Finder& f, const std::vector<Region>& stats, uint32_t regions) {
  std::vector<std::vector<double>> cuts(regions + 1);
  for (uint32_t r = 1; r <= regions; ++r) {
    const Region& s = stats[r];
    if (!s.count || !s.on_arch) continue;
    const double midline = f.midline(s.upper);
    const double from = ToothWidths::teeth_to(s.upper, s.first - midline);
    const double spanned = ToothWidths::teeth_to(s.upper, s.last - midline) - from;
    const long k = std::lround(spanned);
    if (!(spanned > 1.45) || k < 2) continue;
    const double length = s.range();
    const std::size_t bins = std::size_t(std::floor(length / kBin)) + 1;
    std::vector<std::size_t> count(bins, 0), sum(bins, 0);
    for (const Cell& c : f.cells)
      if (c.region == r) ++count[std::min(bins - 1, std::size_t(std::floor((c.arch - s.first) / kBin)))];
    for (std::size_t b = 0; b < bins; ++b)
      sum[b] = count[b] + (b > 0 ? count[b - 1] : 0) + (b + 1 < bins ? count[b + 1] : 0);
    for (long j = 1; j < k; ++j) {
      const double contact = ToothWidths::distance_at(s.upper, from + double(j) * spanned / double(k));
      const double centre = midline + contact - s.first;
      const double w = ToothWidths::expected(s.upper, std::fabs(contact));
      const long low = std::max(0L, long(std::floor((centre - 0.3 * w) / kBin)));
      const long high = std::min(long(bins) - 1, long(std::floor((centre + 0.3 * w) / kBin)));
      long best = low;
      for (long b = low; b <= high; ++b)
        if (sum[std::size_t(b)] < sum[std::size_t(best)]) best = b;
      cuts[r].push_back(s.first + (double(best) + 0.5) * kBin);
    }
  }
  std::vector<uint32_t> first_piece(regions + 1, 0);
  uint32_t next = regions;
  for (uint32_t r = 1; r <= regions; ++r) {
    first_piece[r] = next;
    next += uint32_t(cuts[r].size());
  }
  for (Cell& c : f.cells) {
    const auto& list = cuts[c.region];
    std::size_t piece = 0;
    for (double cut : list) piece += cut <= c.arch;
    if (piece) c.region = first_piece[c.region] + uint32_t(piece);
  }
  std::vector<uint8_t> cut(next + 1, 1);
  for (uint32_t r = 0; r <= regions; ++r) cut[r] = !cuts[r].empty();
  return cut;
}

struct Tooth {
  uint32_t region;
  bool upper;
  double position;  // arch position from the midline
  double first, last;
  int fdi = 0;
};

bool accepted(const Finder& f, const Region& s) {
  if (!s.count || !s.on_arch) return false;
  if (double(s.count) * f.cell_volume() < kSmallest) return false;
  const auto [at, distance2] = f.frame.line(s.upper)->locate(f.frame.drop(s.centroid()));
  if (distance2 > kArchReach * kArchReach) return false;
  if (!f.labelled && (s.upper ? s.low > kCrownReach : s.high < -kCrownReach)) return false;
  // From grey values alone, a region no deeper than 1 mm is a piece (a cusp cut off by the
  // threshold, a speck of bright bone), not a tooth.
  if (!f.labelled && s.depth < kThinnest) return false;
  return true;
}

// Moves a jaw's positions onto the contact nearest the midline when it lies within 3 mm.
void correct_midline(std::vector<Tooth>& teeth, bool upper, double midline) {
  std::vector<const Tooth*> jaw;
  for (const Tooth& t : teeth)
    if (t.upper == upper) jaw.push_back(&t);
  std::sort(jaw.begin(), jaw.end(), [](const Tooth* a, const Tooth* b) {
    return a->first != b->first ? a->first < b->first : a->region < b->region;
  });
  std::optional<double> nearest;
  for (std::size_t i = 0; i + 1 < jaw.size(); ++i) {
    if (jaw[i + 1]->first - jaw[i]->last > kContactGap) continue;
    const double candidate = (jaw[i]->last + jaw[i + 1]->first) / 2 - midline;
    if (!nearest || std::fabs(candidate) < std::fabs(*nearest)) nearest = candidate;
  }
  if (!nearest || std::fabs(*nearest) > kMidlineMove) return;
  for (Tooth& t : teeth)
    if (t.upper == upper) t.position -= *nearest;
}

// FDI numbers per quadrant: the patient's right (negative positions) is quadrant 1 or 4.
void number_teeth(std::vector<Tooth>& teeth) {
  for (bool upper : {true, false})
    for (bool right : {true, false}) {
      std::vector<Tooth*> quadrant;
      for (Tooth& t : teeth)
        if (t.upper == upper && (t.position < 0) == right) quadrant.push_back(&t);
      std::sort(quadrant.begin(), quadrant.end(), [](const Tooth* a, const Tooth* b) {
        const double da = std::fabs(a->position), db = std::fabs(b->position);
        return da != db ? da < db : a->region < b->region;
      });
      if (quadrant.size() > kPerQuadrant) quadrant.resize(kPerQuadrant);
      std::vector<double> distances;
      for (const Tooth* t : quadrant) distances.push_back(std::fabs(t->position));
      const auto places = positions(upper, distances);
      const int q = upper ? (right ? 1 : 2) : (right ? 4 : 3);
      for (std::size_t i = 0; i < places.size(); ++i) quadrant[i]->fdi = 10 * q + places[i];
    }
  teeth.erase(std::remove_if(teeth.begin(), teeth.end(), [](const Tooth& t) { return t.fdi == 0; }), teeth.end());
}

// Upper jaw first; within a jaw from the patient's right back teeth over the midline to the left.
bool output_order(const Tooth& a, const Tooth& b) {
  auto key = [](const Tooth& t) {
    const int q = t.fdi / 10, p = t.fdi % 10;
    const bool right = q == 1 || q == 4;
    return std::pair<int, int>{t.upper ? 0 : 1, right ? -p : p};
  };
  return key(a) < key(b);
}

// A region too small, or from grey values too thin, to be a tooth.
bool is_piece(const Finder& f, const Region& s) {
  return s.offshoot || double(s.count) * f.cell_volume() < kSmallest || (!f.labelled && s.depth < kThinnest);
}

// Marks the accepted regions that are an offshoot of a much larger neighbour of the same jaw (a
// root, or a sliver the split cut off a tooth): less than a third of its volume, and either less
// than 0.6 of its depth or shorter along the arch than half the expected width.
void mark_offshoots(const Finder& f, std::vector<Region>& stats, const std::vector<Touch>& pairs) {
  std::vector<uint8_t> offshoot(stats.size(), 0);
  for (const Touch& t : pairs)
    for (int side = 0; side < 2; ++side) {
      const Region& small = stats[side ? t.b : t.a];
      const Region& large = stats[side ? t.a : t.b];
      if (small.upper != large.upper || !accepted(f, small) || !accepted(f, large)) continue;
      if (double(small.count) >= kOffshootVolume * double(large.count)) continue;
      const double expected = ToothWidths::expected(small.upper, std::fabs((small.first + small.last) / 2 - f.midline(small.upper)));
      if (small.depth < kOffshootDepth * large.depth || small.range() < 0.5 * expected) offshoot[side ? t.b : t.a] = 1;
    }
  for (std::size_t r = 0; r < stats.size(); ++r) stats[r].offshoot = offshoot[r];
}

// Pieces left without a number go to the numbered tooth of their jaw they touch most.
void hand_over_pieces(const Finder& f, std::vector<uint32_t>& label_of_region, const std::vector<Region>& stats,
                      const std::vector<Touch>& pairs) {
  for (bool changed = true; changed;) {
    changed = false;
    std::map<uint32_t, std::pair<std::size_t, uint32_t>> best;  // piece -> (faces, label)
    for (const Touch& t : pairs)
      for (int side = 0; side < 2; ++side) {
        const uint32_t piece = side ? t.b : t.a, tooth = side ? t.a : t.b;
        if (label_of_region[piece] || !label_of_region[tooth]) continue;
        if (stats[piece].upper != stats[tooth].upper) continue;
        if (!is_piece(f, stats[piece])) continue;
        auto& b = best[piece];
        if (t.faces > b.first || (t.faces == b.first && label_of_region[tooth] < b.second))
          b = {t.faces, label_of_region[tooth]};
      }
    for (const auto& [piece, choice] : best) {
      label_of_region[piece] = choice.second;
      changed = true;
    }
  }
}

}  // namespace

uint16_t TeethRecord::label_at(uint32_t x, uint32_t y, uint32_t z) const {
  const uint32_t v[3] = {x, y, z};
  std::size_t c[3];
  for (int a = 0; a < 3; ++a) {
    const long index = (long(v[a]) - long(first[a]) + long(cell / 2));
    if (index < 0) return 0;
    c[a] = std::size_t(index) / cell;
    if (c[a] >= dims[a]) return 0;
  }
  return cells[(c[2] * dims[1] + c[1]) * dims[0] + c[0]];
}

std::vector<VoxelBox> TeethRecord::boxes(const Volume& volume) const {
  constexpr long none = std::numeric_limits<long>::max();
  std::vector<std::array<long, 6>> found(fdi.size() + 1, {none, none, none, -1, -1, -1});
  for (std::size_t n = 0; n < cells.size(); ++n) {
    if (!cells[n]) continue;
    const long at[3] = {long(n % dims[0]), long((n / dims[0]) % dims[1]), long(n / (std::size_t(dims[0]) * dims[1]))};
    auto& b = found[cells[n]];
    for (int a = 0; a < 3; ++a) b[a] = std::min(b[a], at[a]), b[3 + a] = std::max(b[3 + a], at[a]);
  }
  std::vector<VoxelBox> out(fdi.size());
  for (std::size_t t = 0; t < fdi.size(); ++t) {
    const auto& b = found[t + 1];
    if (b[3] < 0) continue;
    for (int a = 0; a < 3; ++a) {
      // Cell c holds the voxels first + c cell - cell/2 ... + cell - 1; grown by one cell.
      const long low = long(first[a]) + (b[a] - 1) * long(cell) - long(cell / 2);
      const long high = long(first[a]) + (b[3 + a] + 2) * long(cell) - long(cell / 2);
      out[t].low[a] = uint32_t(std::clamp(low, 0L, long(volume.dims[a])));
      out[t].high[a] = uint32_t(std::clamp(high, 0L, long(volume.dims[a])));
    }
  }
  return out;
}

std::optional<TeethRecord> find_teeth(const Volume& volume, const ArchGeometry& geometry,
                                      std::span<const uint8_t> labels) {
  const ArchFrame frame = ArchFrame::of(geometry);
  const auto voxels = teeth::tooth_voxels(volume, frame, labels);
  return voxels ? teeth::find_teeth_in(volume, frame, *voxels) : std::nullopt;
}

std::optional<TeethRecord> teeth::find_teeth_in(const Volume& volume, const ArchFrame& frame,
                                                const ToothVoxels& tooth_voxels) {
  const ToothVoxels* voxels = &tooth_voxels;
  const VoxelMask is_tooth = [&](uint32_t x, uint32_t y, uint32_t z) { return voxels->at(volume, x, y, z) != 0; };
  const VoxelBox bounds = mask_bounds(volume, is_tooth, voxels->search);
  if (bounds.empty()) return std::nullopt;

  Finder f{volume, frame, !voxels->labels.empty(), grid_of(volume, bounds), {}, {}};
  const std::size_t count = f.grid.count();
  f.cell_class.assign(count, 0);
  parallel_for(count, 1 << 16, [&](std::size_t begin, std::size_t end) {
    for (std::size_t c = begin; c < end; ++c) {
      const auto v = f.grid.voxel(c);
      f.cell_class[c] = uint8_t(voxels->at(volume, v[0], v[1], v[2]));
    }
  });
  const double s = f.grid.cell;
  const auto distance = distance_squared(f.cell_class, f.grid.dims,
                                         {s * volume.spacing[0], s * volume.spacing[1], s * volume.spacing[2]});
  std::vector<uint8_t> no_groups;
  auto basin = watershed(distance, f.labelled ? f.cell_class : no_groups, f.grid.dims, kMerge);
  uint32_t regions = 0;
  for (std::size_t c = 0; c < count; ++c)
    if (basin[c]) {
      f.cells.push_back({uint32_t(c), basin[c], std::sqrt(distance[c])});
      regions = std::max(regions, basin[c]);
    }
  if (f.cells.empty()) return std::nullopt;

  // Merge basins into regions.
  auto stats = region_stats(f, regions);
  Joins joins = no_joins(regions);
  merge_regions(f, stats, joins, touches(f, basin));
  for (Cell& c : f.cells) c.region = joins.root(c.region);
  basin = {};

  // Split long regions. The cuts follow typical widths, not the teeth, so a region that held two
  // teeth and part of a third can leave that part as a piece lying along the third tooth, stacked
  // on it like a root: a piece of the split joins a touching region it is stacked on when the two
  // make one tooth.
  const auto cut = split_regions(f, stats, regions);
  regions = uint32_t(cut.size() - 1);
  stats = region_stats(f, regions);
  joins = no_joins(regions);
  merge_pass(stats, joins, touches(f, region_of_cells(f)), [&](const Touch& t, const Region& a, const Region& b) {
    return (cut[t.a] || cut[t.b]) && stacked(t, a, b) && one_tooth(f, a, b);
  });
  for (Cell& c : f.cells) c.region = joins.root(c.region);
  stats = region_stats(f, regions);
  const std::vector<uint32_t> region_of_cell = region_of_cells(f);

  const auto pairs = touches(f, region_of_cell);
  mark_offshoots(f, stats, pairs);
  std::vector<Tooth> teeth;
  for (uint32_t r = 1; r <= regions; ++r) {
    const Region& s = stats[r];
    if (!accepted(f, s) || s.offshoot) continue;
    const double at = f.frame.line(s.upper)->locate(f.frame.drop(s.centroid())).first;
    teeth.push_back({r, s.upper, at - f.midline(s.upper), s.first, s.last});
  }
  for (bool upper : {true, false})
    if (frame.line(upper)) correct_midline(teeth, upper, f.midline(upper));
  number_teeth(teeth);
  if (teeth.empty()) return std::nullopt;
  std::stable_sort(teeth.begin(), teeth.end(), output_order);

  TeethRecord record;
  record.first = f.grid.first;
  record.cell = f.grid.cell;
  record.dims = f.grid.dims;
  std::vector<uint32_t> label_of_region(regions + 1, 0);
  for (std::size_t k = 0; k < teeth.size(); ++k) {
    label_of_region[teeth[k].region] = uint32_t(k + 1);
    record.fdi.push_back(uint8_t(teeth[k].fdi));
  }
  hand_over_pieces(f, label_of_region, stats, pairs);
  record.cells.assign(count, 0);
  for (const Cell& c : f.cells) record.cells[c.index] = uint16_t(label_of_region[c.region]);
  return record;
}

}  // namespace vt
