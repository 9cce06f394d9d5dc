// Repair of the defects the analysis finds, and the reconstruction of a messy mesh.
#include <algorithm>
#include <cmath>

#include "base/pool.h"
#include "mesh/welder.h"
#include "meshops/collapse.h"
#include "meshops/edges.h"
#include "meshops/geometry.h"

namespace vt {

using namespace geo;

namespace {

// Applies the repairs chosen by bit flags to a copy of a mesh, one whole-mesh rewrite per flag, in
// a fixed order. The steps run as follows: extra triangles on overloaded edges are dropped,
// self-intersecting triangles are dropped, inverted triangles are flipped, small holes get curved
// patches, and sharp areas are smoothed. Dropping goes through the helper here, which copies
// positions and colours and keeps only the triangles whose flag is zero, so vertex numbering holds
// until the single compaction at the end. reconstruct welds coinciding positions, drops the
// triangles that `repeats` reports after renaming, mends edges and orientation, and remeshes.
Work without(const Work& work, const std::vector<uint8_t>& dropped) {
  Work out;
  out.positions = work.positions;
  out.colours = work.colours;
  for (std::size_t t = 0; t < work.triangle_count(); ++t)
    if (!dropped[t]) out.triangles.push_back(work.triangles[t]);
  return out;
}

// On every edge used by more than two triangles, all but the first two go.
Work keep_two_per_edge(const Work& work) {
  // Each pair's members are half-edge indices (3 * triangle + corner), so dividing by 3 gives the
  // owning triangle.
  const EdgeTable table = edge_table(work);
  std::vector<uint8_t> dropped(work.triangle_count(), 0);
  for (uint32_t pair = 0; pair < table.size(); ++pair) {
    if (table.uses(pair) <= 2) continue;
    std::vector<uint32_t> faces;
    for (uint32_t i = table.member_start[pair]; i < table.member_start[pair + 1]; ++i)
      faces.push_back(table.members[i] / 3);
    // Sorting and removing repeats makes a triangle count once on a pair, and makes the lowest
    // triangle indices the ones kept.
    std::sort(faces.begin(), faces.end());
    faces.erase(std::unique(faces.begin(), faces.end()), faces.end());
    std::size_t kept = 0;
    for (uint32_t t : faces)
      if (!dropped[t] && ++kept > 2) dropped[t] = 1;
  }
  return without(work, dropped);
}

Work without_self_intersections(const Work& work) {
  std::vector<uint8_t> dropped(work.triangle_count(), 0);
  for (uint32_t t : self_intersections(work)) dropped[t] = 1;
  return without(work, dropped);
}

Work with_inverted_flipped(const Work& work) {
  Work out = work;
  // Swapping corners 1 and 2 reverses the winding. The inverted set is found on the unchanged
  // input, so each listed triangle flips exactly once.
  for (uint32_t t : inverted_faces(work, twins(work))) std::swap(out.triangles[t][1], out.triangles[t][2]);
  return out;
}

Work with_small_holes_filled(const Work& work) {
  // Only the mesh of the fill result is kept.
  return fill_loops(work, small_holes(work, twins(work)), FillKind::curved).mesh;
}

// The high-curvature vertices and the ends of creased edges, with their neighbours, smoothed ten
// times halfway towards the mean of their neighbours (border vertices stay).
Work smoothed_where_sharp(const Work& work, bool curvature, bool creases) {
  // Twins and neighbours are taken from the input once; smoothing moves positions only, so they
  // stay valid for all ten passes.
  const std::vector<uint32_t> twin = twins(work);
  const Neighbours near = neighbours(work);
  std::vector<uint8_t> marked(work.vertex_count(), 0);
  if (curvature)
    for (const auto& area : high_curvature_areas(work, twin))
      for (uint32_t v : area) marked[v] = 1;
  if (creases)
    for (const auto& edge : creased_edges(work, twin)) marked[edge[0]] = marked[edge[1]] = 1;
  // The set to smooth is the marked vertices plus one ring of their neighbours.
  std::vector<uint8_t> chosen = marked;
  for (uint32_t v = 0; v < marked.size(); ++v)
    if (marked[v])
      for (uint32_t w : near.of(v)) chosen[w] = 1;
  const std::vector<uint8_t> on_border = border(work, twin);
  Work out = work;
  for (int pass = 0; pass < 10; ++pass) {
    // Each pass writes into a copy and reads only the previous pass's positions. This makes the
    // result independent of the order and split of the parallel ranges.
    std::vector<Vec3> moved = out.positions;
    parallel_for(out.vertex_count(), 4096, [&](std::size_t begin, std::size_t end) {
      for (std::size_t v = begin; v < end; ++v) {
        const auto list = near.of(uint32_t(v));
        // Unchosen vertices, border vertices and vertices without neighbours keep their positions.
        if (!chosen[v] || on_border[v] || list.empty()) continue;
        Vec3 mean{0, 0, 0};
        for (uint32_t w : list) mean = add(mean, out.positions[w]);
        // Halfway to the neighbour mean: with the mean fixed at 2, a vertex at 0 goes to 1, then
        // to 1.5, then to 1.75.
        moved[v] = midpoint(out.positions[v], scale(mean, 1.0 / double(list.size())));
      }
    });
    out.positions = std::move(moved);
  }
  return out;
}

}  // namespace

// Steps run in this order whatever the order of the flag bits. Each later step computes its own
// twins from the output of the step before.
Work repair(const Work& input, unsigned flags) {
  Work work = input;
  if (flags & kRepairNonManifoldEdges) work = keep_two_per_edge(work);
  if (flags & kRepairSelfIntersections) work = without_self_intersections(work);
  if (flags & kRepairInvertedOrientation) work = with_inverted_flipped(work);
  if (flags & kRepairSmallHoles) work = with_small_holes_filled(work);
  // Smoothing runs once even when both flags are set, with both kinds of vertices marked together.
  if (flags & (kRepairHighCurvature | kRepairCreasedEdges))
    work = smoothed_where_sharp(work, flags & kRepairHighCurvature, flags & kRepairCreasedEdges);
  // Compaction runs once, after every step.
  return work.compacted();
}

Work reconstruct(const Work& input, bool preserve_border) {
  // The welder assigns indices; a returned index equal to the current output vertex count means a
  // new welded vertex.
  Welder welder(input.vertex_count() / 2 + 16);
  std::vector<uint32_t> welded(input.vertex_count());
  Work work;
  for (std::size_t v = 0; v < input.vertex_count(); ++v) {
    const Vec3& p = input.positions[v];
    welded[v] = welder.add(float(p[0]), float(p[1]), float(p[2]));
    // Only the first input vertex of each welded group gives its position and colour.
    if (welded[v] == work.positions.size()) {
      work.positions.push_back(p);
      if (input.coloured()) work.colours.push_back(input.colours[v]);
    }
  }
  for (const Triangle& t : input.triangles) {
    const Triangle renamed{welded[t[0]], welded[t[1]], welded[t[2]]};
    // Triangles that `repeats` reports after renaming are left out.
    if (!repeats(renamed)) work.triangles.push_back(renamed);
  }
  // Edges and orientation are mended before remeshing; other repairs are not applied here.
  work = repair(work, kRepairNonManifoldEdges | kRepairInvertedOrientation);
  return remesh(work, preserve_border);
}

}  // namespace vt
