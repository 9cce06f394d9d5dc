/*
 * Answers the mandibular canals. Canals from the AI label map are used when canals_from_labels
 * gives them; otherwise detect_canals searches the CT along the mandible arch taken from
 * cached_arches. Either result is flattened by nerves_answer into one f64 list whose counts come
 * first, so each later block can be located.
 */
#include "wasm/nerve_exports.h"

#include <optional>
#include <vector>

#include "nerve/nerve.h"
#include "wasm/answer.h"
#include "wasm/arch_exports.h"
#include "wasm/state.h"

using namespace vt;

namespace {

std::vector<double> nerves_answer(const Canals& canals) {
  // A missing side is answered as an empty spans value, so its count is 0 and it adds no points
  // and no segment flags.
  const Canal::Spans none;
  const auto right = canals.right ? canals.right->spans() : none;
  const auto left = canals.left ? canals.left->spans() : none;
  std::vector<double> numbers{double(right.points.size()), double(left.points.size())};
  for (const auto* side : {&right, &left})
    for (const Vec3& p : side->points) numbers.insert(numbers.end(), p.begin(), p.end());
  numbers.push_back(canals.right && canals.right->uncertain ? 1 : 0);
  numbers.push_back(canals.left && canals.left->uncertain ? 1 : 0);
  for (const auto* side : {&right, &left})
    for (bool bridged : side->bridged) numbers.push_back(bridged ? 1 : 0);
  numbers.push_back(canals.ai ? 1 : 0);
  return numbers;
}

}  // namespace

VT_EXPORT int32_t vt_nerves() {
  EngineState& engine = state();
  if (!engine.volume) return fail("Open a CBCT first.");
  if (auto from_labels = canals_from_labels(*engine.volume, engine.ai_label_map))
    return ok_f64(nerves_answer(*from_labels));
  const auto found = detect_canals(*engine.volume, cached_arches(engine)[0]);
  if (!found) return fail(found.error());
  return ok_f64(nerves_answer(found.value()));
}
