/*
 * Builds the volume from the decoded DICOM images and serves byte and histogram views of it.
 * vt_build_volume replaces the engine's volume only after decoding and assembly both succeed. The
 * new volume clears everything tied to the old grid and bumps volume_id.
 */
#include "wasm/volume_exports.h"

#include <string>
#include <utility>

#include "volume/assemble.h"
#include "volume/describe.h"
#include "volume/grey.h"
#include "wasm/answer.h"
#include "wasm/dicom_exports.h"
#include "wasm/state.h"

using namespace vt;

namespace {
constexpr const char* kNoVolume = "Open a CBCT first.";
}

VT_EXPORT int32_t vt_build_volume() {
  EngineState& engine = state();
  std::string failure;
  // When decoding fails, the images gathered so far are discarded.
  if (!decode_pending(engine, failure)) {
    engine.images = {};
    return fail(failure);
  }
  // std::exchange empties engine.images before assembly, so the images are used up even if
  // from_images fails.
  auto built = from_images(std::exchange(engine.images, {}));
  if (!built) return fail(built.error());
  bin_slices(*built, engine.bin_factor);
  std::string description = describe(*built, engine.bin_factor);
  // This reset runs only after a successful build, so a failed build leaves the old volume and its
  // state intact.
  engine.forget_grid_data();
  engine.orientation_base.reset();
  engine.sculpt_history = {};  // its steps belong to the old voxel grid
  engine.volume.reset();
  engine.volume = std::move(*built);
  ++engine.volume_id;
  return ok_text(description);
}

VT_EXPORT int32_t vt_volume_u8(double low, double high, int32_t stride) {
  EngineState& engine = state();
  if (!engine.volume) return fail(kNoVolume);
  auto bytes = to_u8(*engine.volume, low, high, stride);
  if (!bytes) return fail(bytes.error());
  std::vector<uint8_t> answer;
  // The first 12 bytes are the three u32 dimensions.
  answer.reserve(12 + bytes->bytes.size());
  append_numbers(answer, std::span<const uint32_t>(bytes->dims));
  answer.insert(answer.end(), bytes->bytes.begin(), bytes->bytes.end());
  return ok(std::move(answer));
}

VT_EXPORT int32_t vt_histogram() {
  EngineState& engine = state();
  if (!engine.volume) return fail(kNoVolume);
  auto counts = histogram(*engine.volume);
  return ok_u32(counts);
}
