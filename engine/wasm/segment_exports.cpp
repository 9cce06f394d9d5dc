/*
 * Runs the anatomy segmentation on the open volume with the held AI label map and its cloud flag.
 * It answers each found object's mesh under that object's own id, followed by one u32 that is 1
 * when the AI map produced the result.
 */
#include "wasm/segment_exports.h"

#include "segment/segment.h"
#include "wasm/answer.h"
#include "wasm/mesh_answer.h"
#include "wasm/state.h"

using namespace vt;

VT_EXPORT int32_t vt_segment() {
  EngineState& engine = state();
  if (!engine.volume) return fail("Open a CBCT first.");
  const auto found = segment_anatomy(*engine.volume, engine.ai_label_map, engine.label_map_from_cloud);
  if (!found) return fail("Couldn't separate the jaws on this CBCT.");
  std::vector<std::pair<uint32_t, const Mesh*>> meshes;
  for (const auto& object : found->objects) meshes.push_back({object.id, &object.mesh});
  const uint32_t ai = found->ai ? 1 : 0;
  std::vector<uint8_t> trailer;
  append_numbers(trailer, std::span<const uint32_t>(&ai, 1));
  return mesh_list_result(meshes, trailer);
}
