// Cutting a mesh along the zero level of a per-vertex field, and keeping its positive side.
#include <cmath>

#include "meshops/edges.h"
#include "meshops/geometry.h"

namespace vt {

using namespace geo;

namespace {

// Cuts each triangle that the zero level of a per-vertex field crosses. Values are copied, with
// non-finite or missing entries set to 0. Each edge whose ends have strictly opposite signs gets
// one new vertex at the linear zero, and both triangles on that edge share it. A crossed triangle
// is replaced by fans over its non-negative and non-positive sides. Each output triangle records
// its source triangle in parent. keep_positive sorts the split triangles by whether all their
// corners are non-negative.
bool crossing(double a, double b) { return (a < 0 && b > 0) || (a > 0 && b < 0); }

// Adds the polygon's fan (first corner to each later pair) when it has three corners or more.
void add_fan(const std::vector<uint32_t>& polygon, uint32_t parent, SplitMesh& split) {
  for (std::size_t i = 1; i + 1 < polygon.size(); ++i) {
    split.mesh.triangles.push_back({polygon[0], polygon[i], polygon[i + 1]});
    split.parent.push_back(parent);
  }
}

}  // namespace

SplitMesh split_by_field(const Work& work, std::span<const double> field) {
  SplitMesh split;
  split.mesh.positions = work.positions;
  split.mesh.colours = work.colours;
  split.values.resize(work.vertex_count(), 0.0);
  // A field shorter than the vertex list leaves the remaining values at 0.
  for (std::size_t v = 0; v < work.vertex_count() && v < field.size(); ++v)
    split.values[v] = std::isfinite(field[v]) ? field[v] : 0.0;
  const EdgeTable table = edge_table(work);
  std::vector<uint32_t> zero(table.size(), kBorderEdge);
  for (uint32_t pair = 0; pair < table.size(); ++pair) {
    const auto [a, b] = table.ends[pair];
    const double va = split.values[a], vb = split.values[b];
    // Strict signs mean an edge with a zero end is never cut; such a vertex already lies on the
    // level.
    if (!crossing(va, vb)) continue;
    // Linear zero: with va = 2 and vb = -1, t = 2/3, two thirds of the way from a to b.
    const double t = va / (va - vb);
    // White is used when the mesh has no colours.
    Colour colour{255, 255, 255, 255};
    if (work.coloured())
      for (int channel = 0; channel < 4; ++channel)
        colour[channel] = float((1 - t) * work.colours[a][channel] + t * work.colours[b][channel]);
    zero[pair] = split.mesh.add_vertex(add(work.positions[a], scale(sub(work.positions[b], work.positions[a]), t)), colour);
    // New vertices get the value 0, which keeps values aligned with the grown vertex list.
    split.values.push_back(0.0);
  }
  std::vector<uint32_t> positive, negative;
  for (uint32_t t = 0; t < work.triangle_count(); ++t) {
    const Triangle& tri = work.triangles[t];
    positive.clear();
    negative.clear();
    bool crossed = false;
    for (int k = 0; k < 3; ++k) {
      const uint32_t v = tri[k];
      // A zero-valued corner joins both sides.
      if (split.values[v] >= 0) positive.push_back(v);
      if (split.values[v] <= 0) negative.push_back(v);
      // The cut on edge k (corner k to k + 1) follows corner k, so each side's polygon keeps the
      // triangle's winding. With values (1, -1, -1), the positive side is [v0, z01, z20], one
      // triangle, and the negative side is [z01, v1, v2, z20], two triangles.
      const uint32_t pair = table.of[3 * t + k];
      if (pair != kBorderEdge && zero[pair] != kBorderEdge) {
        crossed = true;
        positive.push_back(zero[pair]);
        negative.push_back(zero[pair]);
      }
    }
    // A triangle with no cut edge passes through whole, even when a corner lies exactly on zero.
    if (!crossed) {
      split.mesh.triangles.push_back(tri);
      split.parent.push_back(t);
      continue;
    }
    add_fan(positive, t, split);
    add_fan(negative, t, split);
  }
  return split;
}

KeptPart keep_positive(const Work& work, std::span<const double> values, bool keep_cut) {
  const SplitMesh split = split_by_field(work, values);
  KeptPart parts;
  parts.kept.positions = split.mesh.positions;
  parts.kept.colours = split.mesh.colours;
  // The cut part starts as a copy of the shared vertex list, so both parts use the split's
  // numbering until compaction.
  if (keep_cut) parts.cut = parts.kept;
  for (const Triangle& t : split.mesh.triangles) {
    // Corners on zero count as kept, so cut triangles along the level go to the kept part.
    const bool kept = split.values[t[0]] >= 0 && split.values[t[1]] >= 0 && split.values[t[2]] >= 0;
    if (kept) parts.kept.triangles.push_back(t);
    else if (keep_cut) parts.cut.triangles.push_back(t);
  }
  parts.kept = parts.kept.compacted();
  if (keep_cut) parts.cut = parts.cut.compacted();
  return parts;
}

}  // namespace vt
