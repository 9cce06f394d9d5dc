// The CT iso-surface export.
#include "wasm/surface_exports.h"

#include "surface/surface.h"
#include "wasm/answer.h"
#include "wasm/mesh_answer.h"
#include "wasm/state.h"

VT_EXPORT int32_t vt_isosurface(double iso, int32_t stride) {
  auto& engine = vt::state();
  if (!engine.volume) return vt::fail("Open a CBCT first.");
  // The level is narrowed to float and stride is passed unchanged; the answered mesh is never
  // stored among the objects.
  return vt::mesh_result(vt::surface_nets(*engine.volume, float(iso), stride));
}
