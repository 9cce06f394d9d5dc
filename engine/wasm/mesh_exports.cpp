// Mesh file intake: read, append to the object list, answer the new object's mesh.
#include "wasm/mesh_exports.h"

#include <span>

#include "mesh/mesh_file.h"
#include "wasm/answer.h"
#include "wasm/mesh_answer.h"
#include "wasm/state.h"

namespace {

// The texture block as the host passed it; empty when there is none or its size cannot be a block.
vt::Texture texture_block(const uint8_t* texture, int32_t width, int32_t height) {
  constexpr uint64_t kLargestBlock = 2147483640;
  if (texture == nullptr || width <= 0 || height <= 0) return {};
  const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4;
  if (bytes > kLargestBlock) return {};
  return {std::span<const uint8_t>(texture, bytes), uint32_t(width), uint32_t(height)};
}

}  // namespace

VT_EXPORT int32_t vt_add_mesh(const uint8_t* bytes, uint32_t length) {
  return vt_add_mesh_textured(bytes, length, nullptr, 0, 0);
}

VT_EXPORT int32_t vt_add_mesh_textured(const uint8_t* bytes, uint32_t length, const uint8_t* texture,
                                       int32_t width, int32_t height) {
  auto& engine = vt::state();
  std::span<const uint8_t> file = bytes == nullptr ? std::span<const uint8_t>() : std::span(bytes, length);
  auto mesh = vt::read_mesh(file, texture_block(texture, width, height));
  if (!mesh) return vt::fail(mesh.error());
  engine.objects.push_back(std::move(*mesh));
  vt::mesh_result(engine.objects.back());
  return int32_t(engine.objects.size() - 1);
}
