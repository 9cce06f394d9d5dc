/*
 * Answers the arch export and keeps the engine's cached pair of CT arches. vt_arch checks for a
 * volume and its arguments, searches one jaw with find_arch, and flattens the result with
 * arch_answer into the f64 layout the host reads. cached_arches fills its cache on the first call
 * after a volume exists and reuses it while arch_cache_filled stays set; the nerve and register
 * exports read it too.
 */
#include "wasm/arch_exports.h"

#include <cmath>
#include <vector>

#include "arch/arch.h"
#include "wasm/answer.h"
#include "wasm/state.h"

using namespace vt;

namespace {

// Example: an arch of two points gives 1 + 3 + 3 + 1 + 6 + 1 = 15 numbers. The count comes before
// the points so that the AI flag can be found after them.
std::vector<double> arch_answer(const Arch& arch) {
  std::vector<double> numbers{arch.confidence};
  numbers.insert(numbers.end(), arch.plane_point.begin(), arch.plane_point.end());
  numbers.insert(numbers.end(), arch.plane_normal.begin(), arch.plane_normal.end());
  numbers.push_back(double(arch.points.size()));
  for (const auto& p : arch.points) numbers.insert(numbers.end(), p.begin(), p.end());
  numbers.push_back(arch.ai ? 1 : 0);
  return numbers;
}

}  // namespace

namespace vt {

const std::array<std::optional<Arch>, 2>& cached_arches(EngineState& engine) {
  // Without a volume the cache is returned unfilled, so a call made after a volume opens still
  // runs the search.
  if (engine.volume && !engine.arch_cache_filled) {
    engine.arch_cache = arches(*engine.volume);
    engine.arch_cache_filled = true;
  }
  return engine.arch_cache;
}

}  // namespace vt

VT_EXPORT int32_t vt_arch(int32_t maxilla, double threshold) {
  EngineState& engine = state();
  if (!engine.volume) return fail("Open a CBCT first.");
  if ((maxilla != 0 && maxilla != 1) || !std::isfinite(threshold))
    return fail("The arch request is malformed.");
  const auto found = find_arch(*engine.volume, engine.ai_label_map, maxilla ? Jaw::maxilla : Jaw::mandible, threshold);
  if (!found) return fail(kNoArchMessage);
  return ok_f64(arch_answer(*found));
}
