/*
 * Keeps the engine's single state record behind a pointer that is created on first use, and adds
 * up its memory.
 */
#include "wasm/state.h"

#include <memory>

namespace vt {

void EngineState::forget_grid_data() {
  arch_cache = {};
  arch_cache_filled = false;
  label_painting.reset();
  ai_run.reset();
  ai_label_map = {};
  cloud_buffer = {};
  label_map_from_cloud = false;
  jaw_box.reset();
}

// Adds the byte sizes each part reports; the optional volumes and painting count only when
// present, and objects add each mesh's own bytes.
std::size_t EngineState::held() const {
  std::size_t total = sculpt_history.bytes() + ai_label_map.size() + cloud_buffer.size();
  if (volume) total += volume->bytes();
  if (orientation_base) total += orientation_base->bytes();
  if (label_painting) total += label_painting->labels.size();
  for (const auto& mesh : objects) total += mesh.bytes();
  return total;
}

namespace {
std::unique_ptr<EngineState>& instance() {
  static std::unique_ptr<EngineState> current;
  return current;
}
}  // namespace

EngineState& state() {
  auto& current = instance();
  // Created on first access, so every caller gets a live record.
  if (!current) current = std::make_unique<EngineState>();
  return *current;
}

void reset_state() {
  auto& current = instance();
  current.reset();  // release everything before the fresh state takes memory
  current = std::make_unique<EngineState>();
}

}  // namespace vt
