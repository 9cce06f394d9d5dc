// Reading mesh files into the object list: each call appends one object and answers its mesh.
#pragma once

#include "wasm/export.h"

// Reads an STL, OBJ or PLY file; returns the new object id, or -1 with the message.
VT_EXPORT int32_t vt_add_mesh(const uint8_t* bytes, uint32_t length);

// As vt_add_mesh, colouring the vertices from an RGBA texture (width x height x 4 bytes,
// rows from the top) at their texture coordinates. A null texture or a zero side means none.
VT_EXPORT int32_t vt_add_mesh_textured(const uint8_t* bytes, uint32_t length, const uint8_t* texture,
                                       int32_t width, int32_t height);
