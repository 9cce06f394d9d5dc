// Exports of the arch family: the dental arch curve of a jaw for the panoramic view.
#pragma once

#include <array>
#include <optional>

#include "arch/arch.h"
#include "wasm/export.h"

// The arch of the mandible (maxilla 0) or the maxilla (1): from the AI label map when one is
// held, else traced in the CT, else from the bright points above `threshold` (nominal HU).
// Answers f64: confidence, plane point (3), plane normal (3), point count n, the n points
// (3 each, from the patient's right to left), AI flag (1: from the label map).
VT_EXPORT int32_t vt_arch(int32_t maxilla, double threshold);

namespace vt {
struct EngineState;

// The engine's cached pair of CT arches (mandible, maxilla), searched on first need after a
// volume exists; both none without a volume.
const std::array<std::optional<Arch>, 2>& cached_arches(EngineState& engine);
}  // namespace vt
