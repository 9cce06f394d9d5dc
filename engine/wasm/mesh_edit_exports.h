// The mesh editing exports built on the surface operations: analysis and repair, remeshing and
// simplification, flipping, holes and their filling, small pieces, splitting into pieces, offsetting
// a painted area, and the vertices near a point. Every export takes an object id first ("Unknown
// object." for an id past the list or a freed object); those answering meshes append them to the
// object list and answer a mesh list (the edited object itself is never changed).
#pragma once

#include "wasm/export.h"

// Empties the object's slot (its id is never given out again); an id past the list is ignored.
VT_EXPORT void vt_edit_free(int32_t id);

// u32 lists: non-manifold edges (count, then vertex pairs), inverted faces, self-intersecting faces,
// high-curvature areas (count, then each area as length and vertices), creased edges (pairs), small
// holes (count, then each loop as length and vertices).
VT_EXPORT int32_t vt_edit_analyse(int32_t id);

// Repairs the defects named by the flags: non-manifold edges 1, inverted orientation 2,
// self-intersections 4, high curvature 8, creased edges 16, small holes 32. One mesh.
VT_EXPORT int32_t vt_edit_repair(int32_t id, int32_t flags);

// Welds, repairs non-manifold edges and orientation, and remeshes (keeping the border when asked).
VT_EXPORT int32_t vt_edit_reconstruct(int32_t id, int32_t preserve_border);

// Isotropic remeshing at the object's mean edge length, its border kept. One mesh.
VT_EXPORT int32_t vt_edit_remesh(int32_t id);

// Simplification by a strength of 0-100 % (a non-finite strength counts as 0). One mesh.
VT_EXPORT int32_t vt_edit_simplify(int32_t id, double strength);

// Every triangle turned round, normals negated. One mesh.
VT_EXPORT int32_t vt_edit_flip(int32_t id);

// The border loops: count, then each loop as length and vertex numbers.
VT_EXPORT int32_t vt_edit_holes(int32_t id);

// Fills the chosen loops (numbers into the vt_edit_holes answer) with the fill kind: 0 flat,
// 1 curved, 2 round ("Unknown filling type." otherwise). One mesh.
VT_EXPORT int32_t vt_edit_fill(int32_t id, int32_t kind, const uint32_t* loops, uint32_t count);

// The triangles of the pieces smaller than `ratio` % of the largest piece (u32 list).
VT_EXPORT int32_t vt_edit_isolated(int32_t id, double ratio);

// The object without those pieces. One mesh.
VT_EXPORT int32_t vt_edit_remove_isolated(int32_t id, double ratio);

// One mesh per piece, in the order of their first triangles.
VT_EXPORT int32_t vt_edit_split(int32_t id);

// Offsets the painted vertices (one byte per vertex) by `offset` mm (clamped to -1..5) with a
// transition of `transition` mm (clamped to 0.01..5). With `separate`, two meshes: the rest, then
// the moved part (a part without triangles is left out).
VT_EXPORT int32_t vt_edit_offset(int32_t id, const uint8_t* painted, uint32_t length, double offset,
                                 double transition, int32_t separate);

// The vertices within `radius` of the centre; with a non-zero facing direction, those whose normal
// points against it are left out (u32 list).
VT_EXPORT int32_t vt_edit_near(int32_t id, double x, double y, double z, double radius, double fx, double fy,
                               double fz);
