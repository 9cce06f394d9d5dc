// veltrane-engine segment PATH… [--labels FILE] [--out DIR] [--labels-out FILE.nii]: the jaws and
// numbered teeth of a CBCT as the engine segments them. --labels installs a label map (one byte
// per voxel, x fastest) as the AI label map first; --out writes one binary STL per object;
// --labels-out writes the objects back onto the CT grid as a NIfTI-1 label volume (0 background,
// 1 upper jaw bone, 2 mandible, teeth by their FDI number). Prints
// {"ai":0|1,"objects":[{"id","name","fdi","triangles","volume"}]} (volume in mm³), and when the
// objects came from a local label map, the map's bite plane the maxilla was cut at 30 mm above,
// "bitePlane":{"point","normal"} (patient mm).
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "arch/classes.h"
#include "base/json.h"
#include "mesh/mesh_file.h"
#include "segment/segment.h"
#include "tools/command.h"
#include "tools/mesh_output.h"
#include "tools/nifti.h"
#include "tools/volume_input.h"
#include "wasm/segment_exports.h"
#include "wasm/state.h"

namespace vt::tool {

namespace {

uint32_t u32_at(const std::vector<uint8_t>& bytes, std::size_t at) {
  if (at + 4 > bytes.size()) usage_error("the engine's segmentation answer is malformed");
  uint32_t value;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

// The objects of a mesh-list answer and the AI flag after them.
std::vector<SegmentObject> objects_of(const Answer& found, uint32_t& ai) {
  std::vector<SegmentObject> objects;
  const uint32_t count = u32_at(found.bytes, 0);
  std::size_t at = 4;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t id = u32_at(found.bytes, at), length = u32_at(found.bytes, at + 4);
    if (at + 8 + length > found.bytes.size()) usage_error("the engine's segmentation answer is malformed");
    Answer one{0, std::vector<uint8_t>(found.bytes.begin() + long(at + 8), found.bytes.begin() + long(at + 8 + length))};
    objects.push_back({id, mesh_from_answer(one)});
    at += 8 + length;
  }
  ai = u32_at(found.bytes, at);
  return objects;
}

std::string name_of(uint32_t id) {
  switch (id) {
    case 1: return "Mandible";
    case 2: return "Mandible + Teeth";
    case 3: return "Maxilla";
    case 4: return "Maxilla + Teeth";
    default: return "Tooth " + std::to_string(id);
  }
}

int run(const Args& args) {
  if (auto failed = load_volume_or_report(args, "segment")) return *failed;
  if (auto labels = args.option("labels")) install_labels(*labels);
  const Answer found = answer(vt_segment());
  if (found.code != 0) return report_failure(found);
  uint32_t ai = 0;
  const auto objects = objects_of(found, ai);
  if (auto out = args.option("out")) {
    std::filesystem::create_directories(*out);
    for (const auto& object : objects)
      write_file((std::filesystem::path(*out) / (name_of(object.id) + ".stl")).string(), write_binary_stl(object.mesh));
  }
  if (auto nii = args.option("labels-out"))
    write_file(*nii, nifti_labels(*state().volume, label_volume(*state().volume, objects)));
  std::string list = "[";
  for (const auto& object : objects) {
    if (list.size() > 1) list += ',';
    JsonObject entry;
    entry.num("id", object.id).str("name", name_of(object.id));
    if (object.id > 4) entry.num("fdi", object.id); else entry.raw("fdi", "null");
    list += entry.num("triangles", double(object.mesh.triangle_count())).num("volume", signed_volume(object.mesh)).finish();
  }
  JsonObject out;
  out.num("ai", ai).raw("objects", list + "]");
  if (ai && !state().label_map_from_cloud)
    if (const auto bite = Classes::of(*state().volume, state().ai_label_map).bite()) {
      auto vector = [](const Vec3& v) { return json_array(std::span<const double>(v)); };
      out.raw("bitePlane", JsonObject().raw("point", vector(bite->point)).raw("normal", vector(bite->normal)).finish());
    }
  std::cout << out.finish() << "\n";
  return 0;
}

const bool registered = add_command(
    {"segment",
     "segment PATH... [--labels FILE] [--out DIR] [--labels-out FILE.nii]\n"
     "      the jaws and FDI-numbered teeth as surfaces; --labels installs a label map (one byte per\n"
     "      voxel) as the AI label map, --out writes one STL per object, --labels-out the objects as a\n"
     "      NIfTI-1 label volume on the CT grid (1 upper jaw bone, 2 mandible, teeth by FDI number)",
     {},
     run});

}  // namespace

}  // namespace vt::tool
