// The mesh editing exports: object checks, the memory check, the surface operations, and the
// answers (new objects appended in answer order).
#include "wasm/mesh_edit_exports.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>
#include <vector>

#include "dicom/memory.h"
#include "meshops/meshops.h"
#include "wasm/answer.h"
#include "wasm/mesh_answer.h"
#include "wasm/state.h"

using namespace vt;

namespace {

// Failure messages that fail puts in the result buffer.
constexpr const char* kUnknownObject = "Unknown object.";
constexpr const char* kNoMemory = "Not enough memory.";
constexpr const char* kNothingLeft = "That would leave nothing of this object.";
constexpr const char* kUnknownFill = "Unknown filling type.";
constexpr const char* kLoopGone = "That border is no longer there; pick it again.";
constexpr const char* kCannotFill = "These holes can't be filled without breaking the surface there.";
constexpr const char* kOnePiece = "The object has only one component; therefore, there is nothing to split.";
constexpr const char* kOffsetNumber = "The offset must be a number.";
constexpr const char* kPaintMismatch = "The painted area doesn't match this object; paint it again.";

// The object behind an id, or none for an id past the list or an emptied slot.
const Mesh* object(int32_t id) {
  auto& objects = state().objects;
  // An emptied slot stays in the list so that later ids keep their numbers; here it reads as
  // unknown.
  if (id < 0 || std::size_t(id) >= objects.size() || objects[std::size_t(id)].empty()) return nullptr;
  return &objects[std::size_t(id)];
}

// Room for the working copies an operation makes of a mesh (`growth` times its size).
bool room_for(const Mesh& mesh, double growth = 1) {
  // The estimate is 400 bytes per triangle plus 200 per vertex, scaled by growth. Example: 10000
  // triangles, 5000 vertices and growth 2 ask for 2 × (4,000,000 + 1,000,000) = 10,000,000 bytes.
  const double bytes = growth * (400.0 * double(mesh.triangle_count()) + 200.0 * double(mesh.vertex_count()));
  return vt::memory_for(std::size_t(bytes));
}

// Appends the meshes to the object list and answers them as a mesh list; fails when every one is
// empty. Empty meshes are left out.
int32_t answer_meshes(std::vector<Work> works) {
  std::vector<Mesh> meshes;
  for (const Work& work : works)
    if (!work.triangles.empty()) meshes.push_back(work.mesh());
  // Failing before anything is appended leaves the object list unchanged when the operation
  // produced nothing.
  if (meshes.empty()) return fail(kNothingLeft);
  auto& objects = state().objects;
  std::vector<std::pair<uint32_t, const Mesh*>> listed;
  // Meshes are moved in first and listed only afterwards, because pushing into objects can
  // reallocate it and would invalidate pointers taken earlier. The new ids are the last
  // meshes.size() slots.
  for (Mesh& mesh : meshes) objects.push_back(std::move(mesh));
  for (std::size_t i = objects.size() - meshes.size(); i < objects.size(); ++i) listed.push_back({uint32_t(i), &objects[i]});
  return mesh_list_result(listed, {});
}

int32_t answer_one(Work work) {
  std::vector<Work> one;
  one.push_back(std::move(work));
  return answer_meshes(std::move(one));
}

// An answer of u32 lists: each list as its length then its items.
class Lists {
 public:
  // Writes the length first, then the items; an empty span writes just 0.
  void flat(std::span<const uint32_t> items) {
    out_.push_back(uint32_t(items.size()));
    out_.insert(out_.end(), items.begin(), items.end());
  }
  void pairs(const std::vector<std::array<uint32_t, 2>>& items) {
    // The length counts numbers, not pairs: three edges write 6, then six vertex numbers.
    out_.push_back(uint32_t(2 * items.size()));
    for (const auto& pair : items) out_.insert(out_.end(), pair.begin(), pair.end());
  }
  void nested(const std::vector<std::vector<uint32_t>>& lists) {
    // Writes the count of lists, then each list in flat form; {{1,2},{3}} becomes 2, 2, 1, 2, 1,
    // 3.
    out_.push_back(uint32_t(lists.size()));
    for (const auto& list : lists) flat(list);
  }
  int32_t answer() const { return ok_u32(out_); }

 private:
  std::vector<uint32_t> out_;
};

// Runs `operation` on the object's work form after the object and memory checks.
template <class Operation>
int32_t on_object(int32_t id, double growth, Operation&& operation) {
  // The object check comes before the memory check, so an unknown id fails before its size is
  // used. The operation gets a fresh work form and returns its own status.
  const Mesh* mesh = object(id);
  if (!mesh) return fail(kUnknownObject);
  if (!room_for(*mesh, growth)) return fail(kNoMemory);
  return operation(Work::of(*mesh));
}

}  // namespace

VT_EXPORT void vt_edit_free(int32_t id) {
  auto& objects = state().objects;
  // The slot is replaced by an empty mesh rather than erased, so later ids stay valid; freeing the
  // same id twice just empties it again.
  if (id >= 0 && std::size_t(id) < objects.size()) objects[std::size_t(id)] = Mesh{};
}

VT_EXPORT int32_t vt_edit_analyse(int32_t id) {
  return on_object(id, 1, [](const Work& work) {
    const Defects found = analyse(work);
    Lists lists;
    // These six lists must stay in this order, because the order is the answer layout the host
    // reads.
    lists.pairs(found.non_manifold_edges);
    lists.flat(found.inverted_faces);
    lists.flat(found.self_intersecting_faces);
    lists.nested(found.high_curvature_areas);
    lists.pairs(found.creased_edges);
    lists.nested(found.small_holes);
    return lists.answer();
  });
}

VT_EXPORT int32_t vt_edit_repair(int32_t id, int32_t flags) {
  // Only the low six bits are kept, one per defect kind; higher bits are dropped, and a negative
  // flags value still passes its low bits.
  return on_object(id, 2, [&](const Work& work) { return answer_one(repair(work, unsigned(flags) & 63u)); });
}

VT_EXPORT int32_t vt_edit_reconstruct(int32_t id, int32_t preserve_border) {
  return on_object(id, 2, [&](const Work& work) { return answer_one(reconstruct(work, preserve_border != 0)); });
}

VT_EXPORT int32_t vt_edit_remesh(int32_t id) {
  // Repair, reconstruct, remesh, fill and offset ask for room twice the mesh's size; the other
  // operations ask for once.
  return on_object(id, 2, [](const Work& work) { return answer_one(remesh(work, true)); });
}

VT_EXPORT int32_t vt_edit_simplify(int32_t id, double strength) {
  // A non-finite strength becomes 0 here; any other range is left to simplify.
  return on_object(id, 1, [&](const Work& work) { return answer_one(simplify(work, std::isfinite(strength) ? strength : 0)); });
}

VT_EXPORT int32_t vt_edit_flip(int32_t id) {
  return on_object(id, 1, [](const Work& work) { return answer_one(flipped(work)); });
}

VT_EXPORT int32_t vt_edit_holes(int32_t id) {
  return on_object(id, 1, [](const Work& work) {
    Lists lists;
    // Loop numbers are positions in this answer; vt_edit_fill later looks them up again against a
    // freshly computed loops_of result.
    lists.nested(loops_of(work, twins(work)));
    return lists.answer();
  });
}

VT_EXPORT int32_t vt_edit_fill(int32_t id, int32_t kind, const uint32_t* loops, uint32_t count) {
  return on_object(id, 2, [&](const Work& work) {
    // The kind is checked inside the operation, after the object and memory checks, so an unknown
    // object is reported before a bad kind.
    if (kind < 0 || kind > 2) return fail(kUnknownFill);
    const auto all = loops_of(work, twins(work));
    std::vector<std::vector<uint32_t>> chosen;
    for (uint32_t i = 0; i < count; ++i) {
      // Loops are recomputed and each number rechecked, so a stale pick fails with kLoopGone. A
      // null array with count 0 passes the loop and fills nothing.
      if (loops == nullptr || loops[i] >= all.size()) return fail(kLoopGone);
      chosen.push_back(all[loops[i]]);
    }
    FilledLoops filled = fill_loops(work, chosen, FillKind(kind));
    // The call fails only when loops were chosen and none got patched; a partial fill is still
    // answered.
    if (filled.patched == 0 && !chosen.empty()) return fail(kCannotFill);
    return answer_one(std::move(filled.mesh));
  });
}

VT_EXPORT int32_t vt_edit_isolated(int32_t id, double ratio) {
  return on_object(id, 1, [&](const Work& work) { return ok_u32(isolated_faces(work, ratio)); });
}

VT_EXPORT int32_t vt_edit_remove_isolated(int32_t id, double ratio) {
  return on_object(id, 1, [&](const Work& work) { return answer_one(remove_isolated(work, ratio)); });
}

VT_EXPORT int32_t vt_edit_split(int32_t id) {
  return on_object(id, 1, [](const Work& work) {
    std::vector<Work> found = pieces(work);
    // Fewer than two pieces, none included, leaves nothing to split.
    if (found.size() < 2) return fail(kOnePiece);
    return answer_meshes(std::move(found));
  });
}

VT_EXPORT int32_t vt_edit_offset(int32_t id, const uint8_t* painted, uint32_t length, double offset,
                                 double transition, int32_t separate) {
  return on_object(id, 2, [&](const Work& work) {
    if (!std::isfinite(offset) || !std::isfinite(transition)) return fail(kOffsetNumber);
    // The paint must have exactly one byte per vertex; any other length fails before the bytes are
    // read.
    if (painted == nullptr || length != work.vertex_count()) return fail(kPaintMismatch);
    // Example: an offset of 7 is clamped to 5 mm and a transition of 0 to 0.01 mm before
    // offset_painted sees them.
    OffsetResult moved = offset_painted(work, {painted, length}, std::clamp(offset, -1.0, 5.0),
                                        std::clamp(transition, 0.01, 5.0), separate != 0);
    std::vector<Work> meshes;
    meshes.push_back(std::move(moved.mesh));
    // The moved part follows the rest, so its id is one past the rest's; answer_meshes drops it if
    // it has no triangles.
    if (moved.part) meshes.push_back(std::move(*moved.part));
    return answer_meshes(std::move(meshes));
  });
}

VT_EXPORT int32_t vt_edit_near(int32_t id, double x, double y, double z, double radius, double fx, double fy,
                               double fz) {
  // The centre, radius and facing direction are passed to vertices_near unchecked.
  return on_object(id, 1, [&](const Work& work) { return ok_u32(vertices_near(work, {x, y, z}, radius, {fx, fy, fz})); });
}
