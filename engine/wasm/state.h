// Everything the engine keeps between export calls, in one record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "arch/arch.h"
#include "dicom/dicom.h"
#include "mesh/mesh.h"
#include "voi/voi.h"
#include "volume/volume.h"

namespace vt {

// The label map being edited voxel by voxel.
struct LabelPainting {
  std::vector<uint8_t> labels;
};

// The AI segmentation in progress: which pass, and the class scores gathered so far.
struct AiRun {
  int pass = 0;
  std::vector<float> scores;
};

// A box around the jaws, in voxel indices: (low, high) along x, y and z.
struct JawBox {
  std::array<uint32_t, 6> bounds{};
};

struct EngineState {
  std::vector<uint8_t> result;                       // last answer or failure message

  std::vector<std::vector<uint8_t>> pending_files;   // DICOM files not decoded yet
  std::size_t pending_bytes = 0;
  uint32_t bin_factor = 0;                           // 0 and 1: no reduction
  std::vector<DicomImage> images;                    // decoded, in order

  std::optional<Volume> volume;
  uint64_t volume_id = 0;                            // rises whenever a new voxel grid replaces it
  std::optional<Volume> orientation_base;            // the volume before a free turn
  History sculpt_history;                            // steps of the volume with volume_id

  std::array<std::optional<Arch>, 2> arch_cache;     // mandible, maxilla
  bool arch_cache_filled = false;                    // arch_cache holds the search's answer
  std::optional<LabelPainting> label_painting;
  std::optional<AiRun> ai_run;
  std::vector<uint8_t> ai_label_map;                 // one byte per voxel, or empty
  std::vector<uint8_t> cloud_buffer;                 // reserved for a cloud answer
  bool label_map_from_cloud = false;
  std::optional<JawBox> jaw_box;

  std::vector<Mesh> objects;                         // id = index; ids only grow

  // Forgets everything tied to the voxel grid; called on every volume change.
  void forget_grid_data();

  // Bytes held by volumes, history, label maps and objects.
  std::size_t held() const;
};

// The one engine state, created empty on first use.
EngineState& state();

// Replaces the state with a fresh empty one.
void reset_state();

}  // namespace vt
