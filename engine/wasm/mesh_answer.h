// Answering meshes: the mesh answer and the mesh-list answer layouts.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "mesh/mesh.h"

namespace vt {

// Puts one mesh into the result buffer as a mesh answer; returns 0.
int mesh_result(const Mesh& mesh);

// Puts (id, mesh) pairs and a trailer into the result buffer as a mesh-list answer; returns 0.
int mesh_list_result(std::span<const std::pair<uint32_t, const Mesh*>> meshes,
                     std::span<const uint8_t> trailer);

}  // namespace vt
