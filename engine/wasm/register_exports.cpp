// Registration: the checks and conversions of the six exports around the align and register
// modules; placements arrive as column-major 4 x 4 matrices and poses as 12 numbers.
#include "wasm/register_exports.h"

#include <cmath>
#include <span>
#include <vector>

#include "align/align.h"
#include "dicom/memory.h"
#include "register/register.h"
#include "wasm/answer.h"
#include "wasm/arch_exports.h"
#include "wasm/params.h"
#include "wasm/state.h"

using namespace vt;

namespace {

// Failure messages; several exports also use kNoMemory for a null record pointer.
constexpr const char* kUnknownScan = "Unknown scan.";
constexpr const char* kNoMemory = "Not enough memory.";
constexpr const char* kNoVolume = "Open a CBCT first.";
constexpr const char* kTooFewTeeth = "Couldn't match: too few teeth found in the CBCT or the scans.";
constexpr const char* kNoMarkers = "Place a marker on the scan and one on the CBCT first.";
constexpr const char* kNoMatch = "Couldn't match these two scans.";
constexpr const char* kMarksMalformed = "The marks are malformed.";
constexpr const char* kPlacementMalformed = "The placement is malformed.";
constexpr const char* kNothingNear = "Nothing of From lies within 1 mm of To: match it first.";
constexpr const char* kMarkMore = "Couldn't match these two scans: mark more of them.";

// The object behind an id, or none for an id past the list or an emptied slot.
const Mesh* scan_of(EngineState& engine, int64_t id) {
  // Taking int64_t lets both the int32 ids and vt_register's uint32 ids through without wrapping.
  // A negative id, an id past the list and an emptied slot all count as unknown.
  if (id < 0 || uint64_t(id) >= engine.objects.size()) return nullptr;
  const Mesh& mesh = engine.objects[std::size_t(id)];
  return mesh.empty() ? nullptr : &mesh;
}

ScanSurface surface_of(const Mesh& mesh, uint32_t jaw = 0) {
  // Positions and normals are handed over as stored; jaw 0 is used by the exports that take no
  // jaw.
  return {mesh.positions, mesh.normals, jaw_kind(jaw)};
}

int answer(const Match& match) { return ok_f64(match.numbers()); }

// The To scan's vertices and normals in its placed frame (positions moved, normals turned).
struct Placed {
  std::vector<float> positions, normals;
};

// Positions go through the whole rigid placement and normals through its rotation only, since a
// translation must not move a direction.
Placed placed(const Mesh& mesh, const Rigid& placement) {
  Placed out;
  out.positions.resize(mesh.positions.size());
  out.normals.resize(mesh.normals.size());
  // The 3 * i + 2 test stops at the last whole triple, so the slots of a trailing partial triple
  // stay zero.
  for (std::size_t i = 0; 3 * i + 2 < mesh.positions.size(); ++i) {
    const Vec3f p = placement.apply_f32({mesh.positions[3 * i], mesh.positions[3 * i + 1], mesh.positions[3 * i + 2]});
    std::copy(p.begin(), p.end(), out.positions.begin() + 3 * i);
  }
  for (std::size_t i = 0; 3 * i + 2 < mesh.normals.size(); ++i) {
    const Vec3 n = times(placement.rotation, {mesh.normals[3 * i], mesh.normals[3 * i + 1], mesh.normals[3 * i + 2]});
    for (int a = 0; a < 3; ++a) out.normals[3 * i + a] = float(n[a]);
  }
  return out;
}

// Room for the scan-to-scan work: the placed copy of To, the search structures over both scans
// and the coarse grid (at most about 8 million cells with their flood queue).
bool room_for_matching(const Mesh& from, const Mesh& to) {
  // Asks for 80 MiB for the grid plus 64 bytes per vertex of both scans. Example: 200000 vertices
  // in all ask for 83,886,080 + 12,800,000 = 96,686,080 bytes.
  constexpr std::size_t kGridBytes = std::size_t(80) << 20;
  const std::size_t vertices = from.vertex_count() + to.vertex_count();
  return memory_for(kGridBytes + 64 * vertices);
}

std::vector<Vec3> points(std::span<const double> numbers) {
  std::vector<Vec3> out;
  // Numbers are read in triples; one or two left over at the end are dropped.
  for (std::size_t i = 0; 3 * i + 2 < numbers.size(); ++i) out.push_back({numbers[3 * i], numbers[3 * i + 1], numbers[3 * i + 2]});
  return out;
}

// The record of vt_match_regions read, or none when it does not hold what it says.
struct RegionRecord {
  Rigid to_placement, start;
  double radius = 0;
  bool invert_from = false, invert_to = false, pairs = false;
  std::vector<Vec3> from_marks, to_marks;
};

// Layout: To's placement (16), the start placement (16), the settings radius, invert From, invert
// To and pairs (4), the two mark counts (2), then 3 numbers per From mark and 3 per To mark.
std::optional<RegionRecord> read_region_record(const double* numbers, uint32_t count) {
  Params params(numbers, count);
  const auto to_placement = params.take(16), start = params.take(16), settings = params.take(4);
  if (!to_placement || !start || !settings) return std::nullopt;
  // The mark counts are whole numbers of at least 0 (a fraction is cut off, as the page may
  // send one); a negative or non-finite count cannot describe the marks that follow.
  const auto counts = params.take(2);
  if (!counts || (*counts)[0] < 0 || (*counts)[1] < 0) return std::nullopt;
  const double a = std::trunc((*counts)[0]), b = std::trunc((*counts)[1]);
  // The counts must account for every number left. Example: counts 2 and 1 need exactly 9 more
  // numbers, so one extra or one missing number refuses the record.
  if (3 * (a + b) != double(params.remaining())) return std::nullopt;
  const auto from_marks = params.take(std::size_t(3 * a)), to_marks = params.take(std::size_t(3 * b));
  if (!from_marks || !to_marks) return std::nullopt;
  RegionRecord r;
  r.to_placement = Rigid::from_placement(*to_placement);
  r.start = Rigid::from_placement(*start);
  r.radius = (*settings)[0];
  // Any non-zero setting counts as true.
  r.invert_from = (*settings)[1] != 0;
  r.invert_to = (*settings)[2] != 0;
  r.pairs = (*settings)[3] != 0;
  r.from_marks = points(*from_marks);
  r.to_marks = points(*to_marks);
  return r;
}

}  // namespace

// With no scans the answer is an empty success, given before the arrays are checked; otherwise
// every id must name a live object or the whole request fails.
VT_EXPORT int32_t vt_register(const uint32_t* ids, const uint32_t* jaws, uint32_t count) {
  EngineState& engine = state();
  if (!engine.volume) return fail(kNoVolume);
  if (count == 0) return ok_empty();
  if (ids == nullptr || jaws == nullptr) return fail(kUnknownScan);
  std::vector<ScanSurface> scans;
  for (uint32_t i = 0; i < count; ++i) {
    const Mesh* mesh = scan_of(engine, ids[i]);
    if (!mesh) return fail(kUnknownScan);
    scans.push_back(surface_of(*mesh, jaws[i]));
  }
  const auto& arches = cached_arches(engine);
  std::vector<std::optional<Target>> targets;
  // Each scan gets a target from the cached CT arches by its jaw; the arches are searched once and
  // shared with the other exports.
  for (const ScanSurface& scan : scans) targets.push_back(target_for(scan.jaw, arches));
  const auto placed = assisted_set(*engine.volume, scans, targets);
  std::vector<double> numbers;
  for (std::size_t i = 0; i < scans.size(); ++i) {
    // One scan without a placement fails the whole request, and the fits already made are
    // discarded.
    if (!placed[i]) return fail(kTooFewTeeth);
    const auto fit = fit_of(*engine.volume, scans[i], placed[i]->pose).numbers();
    numbers.insert(numbers.end(), fit.begin(), fit.end());
  }
  return ok_f64(numbers);
}

VT_EXPORT int32_t vt_refine(int32_t id, const double* start) {
  EngineState& engine = state();
  // A null pose pointer is answered with the memory message, and this check comes before the
  // volume check.
  if (start == nullptr) return fail(kNoMemory);
  if (!engine.volume) return fail(kNoVolume);
  const Mesh* mesh = scan_of(engine, id);
  if (!mesh) return fail(kUnknownScan);
  // The pose is exactly 12 numbers; one non-finite number refuses it.
  const auto pose = Params(start, 12).take(12);
  if (!pose) return fail(kPlacementMalformed);
  return answer(refine(*engine.volume, surface_of(*mesh), Rigid::from_numbers(*pose)));
}

VT_EXPORT int32_t vt_fit_points(const double* record, uint32_t count) {
  state();
  // The record is 12 pose numbers, then n scan points and n CT points of 3 numbers each, so count
  // - 12 must be a multiple of 6 and n at least 1: 18 is one pair, 24 two pairs.
  if (record == nullptr || count < 18 || (count - 12) % 6 != 0) return fail(kNoMarkers);
  Params params(record, count);
  const std::size_t n = (count - 12) / 6;
  const auto start = params.take(12), scan_points = params.take(3 * n), ct_points = params.take(3 * n);
  if (!start || !scan_points || !ct_points) return fail(kNoMarkers);
  const auto fitted = fit_points(points(*scan_points), points(*ct_points), Rigid::from_numbers(*start));
  if (!fitted) return fail(kNoMarkers);
  return ok_f64(fitted->numbers());
}

VT_EXPORT int32_t vt_match_meshes(int32_t from, int32_t to, const double* record) {
  EngineState& engine = state();
  if (record == nullptr) return fail(kNoMemory);
  const Mesh *source = scan_of(engine, from), *target = scan_of(engine, to);
  if (!source || !target) return fail(kUnknownScan);
  // The record is read as exactly 32 numbers: To's placement, then the starting placement.
  Params params(record, 32);
  const auto to_placement = params.take(16), start = params.take(16);
  if (!to_placement || !start) return fail(kPlacementMalformed);
  // The memory check comes after the record is read, so a malformed placement is reported first.
  if (!room_for_matching(*source, *target)) return fail(kNoMemory);
  // To is moved into its placed frame first, so the match is computed against To where it is
  // placed, not where its file put it.
  const Placed target_placed = placed(*target, Rigid::from_placement(*to_placement));
  const auto found = match_meshes(source->positions, target_placed.positions, Rigid::from_placement(*start));
  if (!found) return fail(kNoMatch);
  return answer(*found);
}

VT_EXPORT int32_t vt_match_regions(int32_t from, int32_t to, const double* record, uint32_t count) {
  EngineState& engine = state();
  // 38 is the smallest record: 16 + 16 + 4 + 2 numbers with no marks.
  if (record == nullptr || count < 38) return fail(kNoMemory);
  const auto request = read_region_record(record, count);
  if (!request) return fail(kMarksMalformed);
  const Mesh *source = scan_of(engine, from), *target = scan_of(engine, to);
  if (!source || !target) return fail(kUnknownScan);
  if (!room_for_matching(*source, *target)) return fail(kNoMemory);
  const Placed target_placed = placed(*target, request->to_placement);
  RegionMatch match{source->positions, target_placed.positions, target_placed.normals, request->from_marks,
                    request->to_marks, request->radius, request->invert_from, request->invert_to, request->pairs,
                    request->start};
  // With pairs set and no marks on either scan, a failure is reported as nothing of From lying
  // near To; otherwise it asks for more marks.
  const bool whole_surface = request->pairs && request->from_marks.empty() && request->to_marks.empty();
  const auto found = match_regions(match);
  if (!found) return fail(whole_surface ? kNothingNear : kMarkMore);
  return answer(*found);
}
