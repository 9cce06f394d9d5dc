// Mandibular canals: the centreline of the inferior alveolar nerve's canal on the patient's
// right and left, as polylines in patient mm, so that implants can be kept clear of them.
//
// Two routes:
// - `canals_from_labels`: from the canal voxels (value 5) of the AI label map. The voxels are
//   grouped into connected pieces on cells of at least 0.5 mm, small pieces dropped, the rest
//   split into a right and a left group (by a wide step in mean x, or at the front's middle),
//   and each group is traced (`follow`): a shortest path between its two farthest cells,
//   centred in the voxels (the centring step repeated until the line settles), smoothed and
//   simplified. Stretches the labels did not reach are
//   kept as gaps, which the answer flags as bridged. A line that doubles back on itself (its
//   length above 1.45 times its chord) is not a canal: it is dropped, and only it.
// - `detect_canals`: without usable labels, from the CT alone. Cross-sections perpendicular to
//   the mandible's arch every 4 mm, each centred on the bone, are scored with ring templates
//   (a dark lumen inside a bright wall) and the best-scoring points are linked from section to
//   section on each side by dynamic programming.
// Nothing here changes the volume or the label map. Costs: the label route scans the label map
// once (on the pool) and searches paths on cells of at least 0.5 mm over one canal's bounds;
// the CT route samples about 40 sections of 13 x 110 x 41 points.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "arch/arch.h"
#include "base/error.h"
#include "volume/volume.h"

namespace vt {

// One canal's centreline.
struct Canal {
  double length = 0;                            // of the polyline, mm
  std::vector<Vec3> points;                     // from one end to the other, patient mm
  std::vector<std::pair<double, double>> gaps;  // (start, end) arc lengths the labels did not reach
  bool uncertain = false;                       // its side was guessed from its direction

  // The points with a vertex added at every gap end that falls inside a segment, and one flag
  // per segment of the result: true when the segment lies within a gap (bridged).
  struct Spans {
    std::vector<Vec3> points;
    std::vector<bool> bridged;
  };
  Spans spans() const;
};

// The canals found, by side; `ai` when they come from the label map.
struct Canals {
  std::optional<Canal> right, left;
  bool ai = false;
};

inline constexpr const char* kNoMandible = "Couldn't find the mandible to search for the nerves; draw them by hand.";
inline constexpr const char* kNoCanals = "Couldn't find the mandibular canals; draw the nerves by hand.";

// The canals in the label map (one byte per voxel, x fastest); none when the map gives no
// acceptable canal (no canal voxels, too few, too winding, or too spread out to search).
std::optional<Canals> canals_from_labels(const Volume& volume, std::span<const uint8_t> labels);

// The canals found in the CT along the mandible's arch (from the patient's right to left).
// Fails with kNoMandible without an arch of at least two points, kNoCanals when neither side
// holds a canal.
Outcome<Canals> detect_canals(const Volume& volume, const std::optional<Arch>& mandible);

namespace nerve {

// The cell size of the label route: 0.5 mm, or the largest voxel spacing when coarser.
double cell_size(const Volume& volume);

// Traces one group of canal voxel positions into a canal (never uncertain); none when the
// line is shorter than 5 mm or the group's cell grid would be too large to search.
std::optional<Canal> follow(std::span<const Vec3> positions, double cell);

// The groups of canal positions the label route traces: two (right, then left) when the
// pieces or the front split them, else one of unknown side; none without positions. Pieces
// are connected on cells of size `cell`; those under 1/20 of the largest are dropped.
std::vector<std::vector<Vec3>> side_groups(std::span<const Vec3> positions, double cell);

// Whether a traced line winds too much to be a canal: length above 1.45 times its chord.
bool winding(const Canal& canal);

}  // namespace nerve

}  // namespace vt
