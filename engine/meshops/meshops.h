// Surface operations on triangle meshes: connectivity (pieces, borders, holes), removal of small
// pieces, isotropic remeshing, simplification, defect analysis and repair, hole filling, offsetting
// a painted area, splitting along a per-vertex field, capping borders, and closest points on a
// surface (`Snap`).
//
// Every operation reads a `Work` and answers a new one; none fails. A degenerate input gives the
// input back (nothing to remesh, nothing to simplify) or an empty result, and the caller turns an
// empty result into a message. No operation makes a non-finite position from finite ones.
// Per-vertex and per-triangle loops run on the engine's pool and their results never depend on the
// thread count; collapse and flip passes run in order on the calling thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "mesh/mesh.h"

namespace vt {

using Vec3 = std::array<double, 3>;
using Triangle = std::array<uint32_t, 3>;
using Colour = std::array<float, 4>;

// The editable form of a mesh: f64 positions, index triangles, and colours as four f32 channels
// (so that merged vertices can average them).
struct Work {
  std::vector<Vec3> positions;
  std::vector<Triangle> triangles;
  std::vector<Colour> colours;  // one per vertex, or empty

  // Positions widened to f64, colours to f32; triangles as they are. Linear.
  static Work of(const Mesh& mesh);
  // Back to a mesh: positions to f32, colours rounded to bytes, vertices no triangle uses dropped
  // (the others renumbered in order), normals recomputed. Linear.
  Mesh mesh() const;
  // The same surface without the vertices no triangle uses (the others renumbered in order).
  Work compacted() const;

  std::size_t vertex_count() const { return positions.size(); }
  std::size_t triangle_count() const { return triangles.size(); }
  bool coloured() const { return !colours.empty(); }
  // Appends a vertex (with its colour when the work is coloured); returns its index.
  uint32_t add_vertex(const Vec3& position, const Colour& colour = {255, 255, 255, 255});
};

// Every triangle with its second and third corners swapped (normals turn round). Linear.
Work flipped(const Work& work);

// ---- connectivity ----

// Edge k of triangle t runs from corner k to corner (k + 1) mod 3 and is numbered 3t + k.
inline constexpr uint32_t kBorderEdge = 0xFFFFFFFFu;       // no other edge joins its two vertices
inline constexpr uint32_t kNonManifoldEdge = 0xFFFFFFFEu;  // three or more edges join them
inline bool has_twin(uint32_t twin) { return twin < kNonManifoldEdge; }

// For every triangle edge, the other edge joining the same two vertices (in either direction) when
// exactly two do; else kBorderEdge or kNonManifoldEdge. An edge of a triangle with a repeated corner
// joining a vertex to itself is marked kNonManifoldEdge (it has no twin and is no border). Linear.
std::vector<uint32_t> twins(const Work& work);

// Per vertex: 1 when it lies on a border edge.
std::vector<uint8_t> border(const Work& work, std::span<const uint32_t> twins);

// The border edges chained into closed loops, each a list of vertex indices in the order of the
// border edges. Chains that cannot close (borders of inconsistently oriented triangles that do not
// meet head to tail) are left out.
std::vector<std::vector<uint32_t>> loops_of(const Work& work, std::span<const uint32_t> twins);

// For every vertex, the sorted distinct vertices joined to it by an edge (compressed rows).
struct Neighbours {
  std::vector<uint32_t> start;  // vertex_count + 1 row starts
  std::vector<uint32_t> list;
  std::span<const uint32_t> of(uint32_t vertex) const {
    return {list.data() + start[vertex], list.data() + start[vertex + 1]};
  }
};
Neighbours neighbours(const Work& work);

// The mean length of all triangle edges (each triangle's three); 0 without triangles.
double mean_edge(const Work& work);

// Pieces: vertices joined by triangles, numbered by first appearance in triangle order.
struct Pieces {
  std::vector<uint32_t> of_triangle;  // piece number per triangle
  std::vector<uint32_t> sizes;        // triangle count per piece
};
Pieces components(const Work& work);

// ---- pieces ----

// The triangles of the small pieces: those with fewer triangles than clamp(ratio, 0, 100) % of
// the largest piece's triangle count. Ratio 0 (or NaN) finds none.
std::vector<uint32_t> isolated_faces(const Work& work, double ratio);
// The mesh without its small pieces (and without the vertices only they used).
Work remove_isolated(const Work& work, double ratio);
// One mesh per piece, pieces in the order of their first triangle.
std::vector<Work> pieces(const Work& work);

// ---- closest points ----

// Closest points on a fixed triangle mesh, found by a local walk: from the vertex nearest to the
// query (k-d tree) over the triangles around it, then around the corners of the best triangle so
// far while it changes. Answers the closest point among the triangles the walk reaches.
class Snap {
 public:
  explicit Snap(const Work& surface);
  ~Snap();
  Snap(const Snap&) = delete;
  Snap& operator=(const Snap&) = delete;

  struct Hit {
    Vec3 point;
    std::optional<Vec3> normal;  // the unit normal of the triangle holding the point, if any
    uint32_t triangle = 0;       // meaningful only with a normal
  };
  // None for a surface without vertices. A nearest vertex that no triangle uses answers itself.
  std::optional<Hit> closest(const Vec3& point) const;

 private:
  struct Tree;
  std::vector<Vec3> positions_;
  std::vector<Triangle> triangles_;
  std::vector<uint32_t> face_start_, vertex_faces_;
  Tree* tree_ = nullptr;
};

// The largest distance from any sample of one surface (vertices, edge midpoints and triangle
// centroids) to the other surface, taken both ways; exact closest points through a box tree.
// 0 when both are empty, infinity when only one is.
double hausdorff(const Work& a, const Work& b);

// ---- remeshing and simplification ----

// Isotropic remeshing towards edges of `target` mm (the input's mean edge length when 0 or not
// positive): three rounds of splits above 4/3 target, collapses below 4/5 target, valence flips,
// tangential relaxation and projection back onto the input. With `keep_border`, border edges are
// neither split nor collapsed and border vertices stay put. An input without edges comes back as it is.
Work remesh(const Work& work, bool keep_border, double target = 0);

// Quadric-error decimation to round((1 - clamp(strength, 0, 100) / 100) x triangles): rounds of
// collapse passes in order of cost until the target is reached or nothing collapses. Border
// vertices stay on the border (an edge between two border vertices never collapses).
Work simplify(const Work& work, double strength);

// ---- defects ----

enum RepairFlag : unsigned {
  kRepairNonManifoldEdges = 1,
  kRepairInvertedOrientation = 2,
  kRepairSelfIntersections = 4,
  kRepairHighCurvature = 8,
  kRepairCreasedEdges = 16,
  kRepairSmallHoles = 32,
};

struct Defects {
  std::vector<std::array<uint32_t, 2>> non_manifold_edges;  // vertex pairs used by > 2 triangles
  std::vector<uint32_t> inverted_faces;
  std::vector<uint32_t> self_intersecting_faces;
  std::vector<std::vector<uint32_t>> high_curvature_areas;  // vertices, grouped by adjacency
  std::vector<std::array<uint32_t, 2>> creased_edges;       // vertex pairs
  std::vector<std::vector<uint32_t>> small_holes;           // border loops
};
Defects analyse(const Work& work);

// Triangles facing against the rest of their piece (pieces joined through twin edges): the
// smaller orientation class, or for a closed piece the class whose flip gives a positive volume.
std::vector<uint32_t> inverted_faces(const Work& work, std::span<const uint32_t> twins);
// Triangles crossing a triangle they share no vertex with (both of each pair), sorted.
std::vector<uint32_t> self_intersections(const Work& work);
// Interior vertices whose angle defect exceeds 1.5 rad in magnitude, grouped into connected areas.
std::vector<std::vector<uint32_t>> high_curvature_areas(const Work& work, std::span<const uint32_t> twins);
// Interior edges whose two triangles' unit normals have a dot product below -0.5.
std::vector<std::array<uint32_t, 2>> creased_edges(const Work& work, std::span<const uint32_t> twins);
// Border loops shorter than half the diagonal of the bounding box of the used vertices.
std::vector<std::vector<uint32_t>> small_holes(const Work& work, std::span<const uint32_t> twins);

// Applies the fixes named by `flags` (RepairFlag bits) in the order: non-manifold edges, self-
// intersections, inverted orientation, small holes (curved fill), high curvature and creases (smoothing).
Work repair(const Work& work, unsigned flags);

// Welds vertices closer than about 0.001 mm, drops degenerate triangles, repairs non-manifold edges
// and orientation, and remeshes (keeping the border when `preserve_border`).
Work reconstruct(const Work& work, bool preserve_border);

// ---- holes ----

enum class FillKind { flat = 0, curved = 1, round = 2 };

// Triangles of a polygon by ear clipping, counter-clockwise when the polygon is. A polygon that
// crosses itself still gives n - 2 triangles of consecutive corners (a valid disc); `allowed`
// (when given) refuses diagonals, and none is answered when every remaining ear is refused.
std::optional<std::vector<Triangle>> ear_clip(std::span<const std::array<double, 2>> polygon,
                                              const std::function<bool(uint32_t, uint32_t)>& allowed = {});

struct Filled {
  Work mesh;
  bool patched = false;  // false: the loop could not be patched without joining an edge three times
};
// Patches one border loop: ear clipping in the loop's plane, refinement to the border's edge scale
// with Delaunay flips, then heights along the plane's normal (flat: harmonic; curved: biharmonic;
// round: curved plus a dome of a quarter of the loop's radius, bulging outwards). The patch shares
// the loop's vertices.
Filled fill_loop(const Work& work, std::span<const uint32_t> loop, FillKind kind);

struct FilledLoops {
  Work mesh;
  std::size_t patched = 0;  // loops patched; the others are left open
};
// fill_loop of each border loop of `work` in turn.
FilledLoops fill_loops(const Work& work, std::span<const std::vector<uint32_t>> loops, FillKind kind);

// The triangles closing every border loop, each loop ear-clipped in its plane and oriented with
// the mesh.
std::vector<Triangle> caps(const Work& work);

// ---- painted areas ----

struct OffsetResult {
  Work mesh;
  std::optional<Work> part;  // with `separate`: the moved part, removed from `mesh`
};
// Moves painted vertices (mask byte non-zero) by `offset` mm along their normals, and vertices within
// `transition` mm of the painted area (along the edges) by offset x smoothstep(1 - d / transition).
OffsetResult offset_painted(const Work& work, std::span<const uint8_t> painted, double offset,
                            double transition, bool separate);

// The vertices within `radius` of `centre`; with a non-zero `facing`, those whose normal points
// against it are left out.
std::vector<uint32_t> vertices_near(const Work& work, const Vec3& centre, double radius, const Vec3& facing);

// ---- fields ----

struct SplitMesh {
  Work mesh;
  std::vector<double> values;   // per vertex: the field, 0 on the new vertices
  std::vector<uint32_t> parent; // per triangle: the input triangle it came from
};
// Cuts the mesh along the zero level of a per-vertex field: a new vertex on every edge whose ends
// have opposite signs (shared by the edge's triangles), each crossed triangle divided into a
// triangle and a quadrilateral.
SplitMesh split_by_field(const Work& work, std::span<const double> values);

struct KeptPart {
  Work kept;  // the triangles whose vertices are all >= 0
  Work cut;   // the others, when asked for
};
KeptPart keep_positive(const Work& work, std::span<const double> values, bool keep_cut);

}  // namespace vt
