// The edge search along each vertex normal, the foreign-voxel and bright-material checks on a
// move's path, the smoothing of the moves over 0.5 mm cells, and the final positions.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "base/pool.h"
#include "refine/refine.h"
#include "refine/spatial_hash.h"
#include "resample/resample.h"

namespace vt {

namespace {

constexpr double kStep = 0.05;      // mm between profile samples
constexpr int kHalf = 16;           // profile indices each side of the vertex
constexpr int kReach = 8;           // indices (0.4 mm) of the edge window and of the drop test
constexpr double kMaxMove = 0.4;    // mm, the smoothed move's limit
constexpr double kRoomShare = 0.45;
constexpr int kCanal = 5;

// Gaussian weights at kStep spacing reaching four sigma each way; e.g. sigma 0.15 mm gives s = 3,
// K = floor(12.5) = 12, 25 weights and L = (12 + 16) · 0.05 = 1.4 mm.
struct Kernel {
  std::vector<double> weights;  // 2K + 1
  int reach = 0;                // K
  double half_length = 0;       // L, mm

  static Kernel of(double sigma) {
    Kernel k;
    const double s = sigma / kStep;
    k.reach = int(std::floor(4 * s + 0.5));
    double sum = 0;
    for (int i = 0; i <= 2 * k.reach; ++i) {
      const double d = double(i - k.reach);
      // DBL_MIN keeps sigma 0 from dividing by zero; K is then 0 and the single weight 1 leaves
      // the profile unsmoothed.
      k.weights.push_back(std::exp(-d * d / (2 * std::max(s * s, DBL_MIN))));
      sum += k.weights.back();
    }
    for (double& w : k.weights) w /= sum;
    k.half_length = (k.reach + kHalf) * kStep;
    return k;
  }
};

struct Context {
  const Volume& volume;
  const EdgeParams& params;
  VoxelFrame frame;
  bool labelled;
  Kernel kernel;
  Room room;
  // Spacing of the bright-material samples along a path.
  double path_step;  // half of the smallest voxel spacing

  Vec3 index_of(const float* p, const float* n, double t) const {
    return frame.index_of({p[0] + t * n[0], p[1] + t * n[1], p[2] + t * n[2]});
  }
  bool outside(const Vec3& index) const {
    for (int a = 0; a < 3; ++a)
      if (!(index[a] >= 0 && index[a] <= double(volume.dims[a]) - 1)) return true;
    return false;
  }
  int label(long x, long y, long z) const { return params.labels[volume.index(x, y, z)]; }
  // Label 0 is never foreign, the canal label always is, and any other label is foreign unless
  // marked own.
  bool foreign(int value) const { return value == kCanal || (value != 0 && !params.own[std::size_t(value)]); }
  bool in_grid(long x, long y, long z) const {
    return x >= 0 && y >= 0 && z >= 0 && x < long(volume.dims[0]) && y < long(volume.dims[1]) && z < long(volume.dims[2]);
  }
  // Whether any of the 8 voxels around a continuous index passes the test.
  template <class Test>
  bool any_around(const Vec3& index, Test&& test) const {
    const long x0 = long(std::floor(index[0])), y0 = long(std::floor(index[1])), z0 = long(std::floor(index[2]));
    for (int c = 0; c < 8; ++c) {
      // The three low bits of c pick the +0 or +1 offset on x, y and z.
      const long x = x0 + (c & 1), y = y0 + ((c >> 1) & 1), z = z0 + ((c >> 2) & 1);
      if (in_grid(x, y, z) && test(label(x, y, z))) return true;
    }
    return false;
  }
  int nearest_label(const Vec3& index) const {
    const long x = std::lround(index[0]), y = std::lround(index[1]), z = std::lround(index[2]);
    return in_grid(x, y, z) ? label(x, y, z) : 0;
  }

  // Whether moving by t along n from p crosses voxels of another structure.
  bool blocked(const float* p, const float* n, double t) const {
    // Without labels, or for a zero move, nothing blocks.
    if (!labelled || t == 0) return false;
    // Samples fall every kStep and the last is placed exactly at t; e.g. t = 0.12 gives 0.05, 0.10
    // and 0.12.
    const int samples = int(std::ceil(std::fabs(t) / kStep));
    auto at = [&](int k) { return index_of(p, n, k == samples ? t : std::copysign(k * kStep, t)); };
    auto is_foreign = [&](int v) { return foreign(v); };
    // Outward, any foreign voxel next to any sample blocks the move.
    if (t > 0) {
      for (int k = 1; k <= samples; ++k)
        if (any_around(at(k), is_foreign)) return true;
      return false;
    }
    // Inward, the path may run through foreign voxels only while it has not yet left the foreign
    // region it started beside, and only where an own voxel is adjacent; entering foreign voxels
    // from elsewhere blocks.
    bool inside_foreign = any_around(index_of(p, n, 0), is_foreign);
    for (int k = 1; k <= samples; ++k) {
      const Vec3 index = at(k);
      if (!foreign(nearest_label(index))) {
        inside_foreign = false;
        continue;
      }
      if (!inside_foreign) return true;
      if (!any_around(index, [&](int v) { return v != 0 && params.own[std::size_t(v)]; })) return true;
    }
    return false;
  }

  // Whether the path from p to p + t n meets grey values at or above the bright level.
  bool bright_path(const float* p, const float* n, double t) const {
    // The negated test also switches the check off for a NaN level.
    if (!(params.bright < std::numeric_limits<float>::infinity())) return false;
    // The start point is not sampled, and a zero move takes no samples.
    const int samples = int(std::ceil(std::fabs(t) / path_step));
    for (int k = 1; k <= samples; ++k) {
      const double at = k == samples ? t : std::copysign(k * path_step, t);
      if (sample(volume, index_of(p, n, at)) >= params.bright) return true;
    }
    return false;
  }
};

// Whether index i of the smoothed profile q (slopes d) is an edge of at least g.
bool is_edge(const std::vector<double>& q, const std::vector<double>& d, int i, int steepest, double g) {
  // The steepest index uses a plain drop over kReach indices each way; search only passes indices
  // within kReach of the middle, so both stay inside the profile.
  if (i == steepest) return q[i - kReach] - q[i + kReach] >= g;
  if (!(d[i] < 0)) return false;
  const int last = int(q.size()) - 1;
  int ends[2] = {i, i};
  // Walks each way to the end of the falling run; meeting a steeper slope before any slope at most
  // half as steep means i is not the run's steepest point, so it is rejected, and otherwise the
  // edge height is the drop across the whole run.
  for (int dir : {-1, 1}) {
    bool rose = false;
    int j = i;
    for (;;) {
      const int next = j + dir;
      // The walk stops at the profile's ends, whose slopes are left at 0.
      if (next <= 0 || next >= last) {
        j = next <= 0 ? 0 : last;
        break;
      }
      if (!(d[next] < 0)) {
        j = next;
        break;
      }
      if (d[next] >= d[i] / 2) rose = true;
      if (d[next] < d[i] && !rose) return false;
      j = next;
    }
    ends[dir < 0 ? 0 : 1] = j;
  }
  return q[ends[0]] - q[ends[1]] >= g;
}

// The move of one vertex onto its nearest edge, with its veto.
std::pair<double, Veto> search(const Context& c, const float* p, const float* n, std::size_t v) {
  const double n2 = double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2];
  const double L = c.kernel.half_length;
  // A normal no longer than 0.5 yields no move, and so does a profile whose ends ±L fall outside
  // the volume.
  if (n2 <= 0.25 || c.outside(c.index_of(p, n, -L)) || c.outside(c.index_of(p, n, L))) return {0, Veto::outside};
  // count samples at kStep from -L to L; smoothing yields 2·kHalf + 1 values with q[i] centred at
  // (i - kHalf)·kStep, e.g. with K = 12, 57 samples give 33 values.
  const int count = 2 * (c.kernel.reach + kHalf) + 1;
  std::vector<double> samples(static_cast<std::size_t>(count));
  for (int j = 0; j < count; ++j) samples[std::size_t(j)] = sample(c.volume, c.index_of(p, n, j * kStep - L));
  std::vector<double> q(2 * kHalf + 1, 0), d(2 * kHalf + 1, 0);
  for (int i = 0; i <= 2 * kHalf; ++i)
    for (int k = 0; k <= 2 * c.kernel.reach; ++k) q[std::size_t(i)] += c.kernel.weights[std::size_t(k)] * samples[std::size_t(i + k)];
  for (int i = 1; i < 2 * kHalf; ++i) d[std::size_t(i)] = q[std::size_t(i + 1)] - q[std::size_t(i - 1)];
  // The first of equally steep slopes is kept.
  int steepest = kHalf - kReach;
  for (int i = kHalf - kReach; i <= kHalf + kReach; ++i)
    if (d[std::size_t(i)] < d[std::size_t(steepest)]) steepest = i;
  int chosen = kHalf;
  int best = -1;
  for (int i = kHalf - kReach; i <= kHalf + kReach; ++i) {
    if (!is_edge(q, d, i, steepest, c.params.g)) continue;
    const int distance = std::abs(i - kHalf);
    // The edge nearest the vertex wins; on a tie the lower index, that is, the one behind the
    // vertex, is kept.
    if (best < 0 || distance < best) best = distance, chosen = i;
  }
  // With no edge, chosen stays at the middle and t is 0.
  double t = (chosen - kHalf) * kStep;
  // A move uses at most 45% of the room on its side; infinite room sets no limit, e.g. room 0.5 mm
  // in front allows 0.225 mm.
  t = std::clamp(t, -kRoomShare * double(c.room.back[v]), kRoomShare * double(c.room.front[v]));
  // Grey values kReach indices below the chosen index at or above the bright level veto even a
  // zero move.
  if (q[std::size_t(chosen - kReach)] >= c.params.bright || c.bright_path(p, n, t)) return {0, Veto::bright};
  if (c.blocked(p, n, t)) return {0, Veto::blocked};
  return {t, Veto::accepted};
}

// The mean move of the 0.5 mm cells around each searched vertex, checked again.
void smooth(const Context& c, const Mesh& mesh, std::vector<double>& offsets, std::vector<Veto>& veto) {
  // Cells are 0.5 mm because the key is floor(2p); every vertex adds its offset, vetoed ones with
  // 0, and pulls its neighbours' averages toward zero.
  struct Sum {
    double sum = 0;
    std::size_t count = 0;
  };
  std::unordered_map<refine_parts::CellKey, Sum, refine_parts::CellKeyHash> cells;
  auto key = [](const float* p) {
    return refine_parts::CellKey{int64_t(std::floor(2.0 * p[0])), int64_t(std::floor(2.0 * p[1])),
                                 int64_t(std::floor(2.0 * p[2]))};
  };
  const std::size_t n = mesh.vertex_count();
  for (std::size_t v = 0; v < n; ++v) {
    Sum& s = cells[key(&mesh.positions[3 * v])];
    s.sum += offsets[v];
    ++s.count;
  }
  // Sums are read from the unsmoothed offsets and results written to a separate copy, so chunks
  // never see each other's updates; vertices skipped below keep their offset from the search.
  std::vector<double> smoothed(offsets);
  parallel_for(n, 1024, [&](std::size_t begin, std::size_t end) {
    for (std::size_t v = begin; v < end; ++v) {
      if (veto[v] != Veto::accepted) continue;
      const float* p = &mesh.positions[3 * v];
      const float* nv = &mesh.normals[3 * v];
      const auto k = key(p);
      double sum = 0;
      std::size_t count = 0;
      for (int64_t dz = -1; dz <= 1; ++dz)
        for (int64_t dy = -1; dy <= 1; ++dy)
          for (int64_t dx = -1; dx <= 1; ++dx) {
            const auto found = cells.find({k.x + dx, k.y + dy, k.z + dz});
            if (found != cells.end()) sum += found->second.sum, count += found->second.count;
          }
      // count is at least 1, since the vertex's own cell is among the 27.
      double t = std::clamp(sum / double(count), -kMaxMove, kMaxMove);
      t = std::clamp(t, -kRoomShare * double(c.room.back[v]), kRoomShare * double(c.room.front[v]));
      if (c.bright_path(p, nv, t)) {
        veto[v] = Veto::bright, t = 0;
      } else if (c.blocked(p, nv, t)) {
        veto[v] = Veto::blocked, t = 0;
      }
      smoothed[v] = t;
    }
  });
  offsets = std::move(smoothed);
}

}  // namespace

EdgeCounts to_edge(const Volume& volume, Mesh& mesh, const EdgeParams& params) {
  EdgeCounts counts;
  // The negated test also rejects a NaN edge height.
  if (!(params.g > 0) || mesh.vertex_count() == 0) return counts;
  const double smallest = std::min({volume.spacing[0], volume.spacing[1], volume.spacing[2]});
  // Labels are used only when there is exactly one per voxel.
  Context c{volume, params, VoxelFrame::of(volume), params.labels.size() == volume.voxel_count() && !params.labels.empty(),
            Kernel::of(params.sigma), room(mesh), smallest / 2};
  const std::size_t n = mesh.vertex_count();
  std::vector<double> offsets(n, 0);
  std::vector<Veto> veto(n, Veto::accepted);
  parallel_for(n, 256, [&](std::size_t begin, std::size_t end) {
    for (std::size_t v = begin; v < end; ++v)
      std::tie(offsets[v], veto[v]) = search(c, &mesh.positions[3 * v], &mesh.normals[3 * v], v);
  });
  smooth(c, mesh, offsets, veto);
  // Counted after smoothing, so vetoes added there are included.
  for (Veto v : veto) counts.vetoed += v != Veto::accepted;
  // Halved offsets in settle are checked against foreign voxels with the same rule as the search.
  counts.reset = settle(mesh, offsets, [&](std::size_t v, double t) {
    return c.blocked(&mesh.positions[3 * v], &mesh.normals[3 * v], t);
  });
  parallel_for(n, 4096, [&](std::size_t begin, std::size_t end) {
    for (std::size_t v = begin; v < end; ++v)
      for (int k = 0; k < 3; ++k)
        mesh.positions[3 * v + k] += float(offsets[v]) * mesh.normals[3 * v + k];
  });
  compute_normals(mesh);
  return counts;
}

}  // namespace vt
