// Meshes answered by the engine, summarised as JSON and written as mesh files.
#pragma once

#include <string>

#include "mesh/mesh.h"
#include "tools/command.h"

namespace vt::tool {

// The mesh in a mesh answer (counts, flag, positions, normals, indices, colours).
Mesh mesh_from_answer(const Answer& answer);

// { "vertices": n, "triangles": n, "bbox": [[xmin,ymin,zmin],[xmax,ymax,zmax]] }
std::string mesh_summary(const Mesh& mesh);

// Writes --stl OUT (binary STL) and --ply OUT (binary PLY) when given.
void write_mesh_files(const Args& args, const Mesh& mesh);

}  // namespace vt::tool
