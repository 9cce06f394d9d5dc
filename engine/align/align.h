// Intra-oral scans against the CT's voxels: where a scan surface lies on the CT's edges, and the
// searches that place scans in the CBCT from the cached dental arches.
//
// - `Oriented::thin`: a thinned copy of a scan's vertices with unit normals (samples of 60, 300,
//   1200 and 4000 points serve the searches and the scoring).
// - `agreement`: how much brighter the CT is just inside the moved surface than just outside.
// - `climb`: pattern search of translations and turns about the world axes, halving its step.
// - `assisted`: one scan placed from the arch of its jaw (`Target`): 192 trial orientations,
//   each with a grid of positions along the arch, the best 16 climbed, the best of those
//   climbed finely. `assisted_set` places several scans, seeding the others from the best one.
// - `fit_of`: delta (mean of the closest 80 % of surface-to-edge offsets) and fitness (share of
//   surface points within 0.5 mm of an edge) of a placement; `refine` climbs from a start first.
// Poses take a scan's own millimetres to patient millimetres. The volume is only read; trials
// run on the pool and are gathered in order with stable sorts, so the number of threads never
// changes an answer.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "arch/arch.h"
#include "register/register.h"
#include "volume/volume.h"

namespace vt {

// Positions and unit normals of some of a scan's vertices.
struct Oriented {
  std::vector<Vec3> positions, normals;

  // Vertices 0, step, 2 step, ... (step = max(floor(n / max(limit, 1)), 1)) whose normal is
  // longer than 1e-6, with the normal made unit: limit to 2 limit - 1 points when n >= limit.
  static Oriented thin(std::span<const float> positions, std::span<const float> normals, std::size_t limit);
  std::size_t size() const { return positions.size(); }
};

// The jaw a scan shows: code 1 upper, 2 lower, anything else a bite (both).
enum class JawKind { upper, lower, bite };
JawKind jaw_kind(uint32_t code);

// What a scan of a jaw is placed against: an arch's plane normal and points.
struct Target {
  Vec3 normal;
  std::vector<Vec3> points;
};

// The target of a jaw from the cached arches (mandible, maxilla): upper the maxilla's, lower the
// mandible's, a bite the mandible's normal with the mandible's points then the maxilla's (or
// the one curve there is). None when the jaw's curve is missing.
std::optional<Target> target_for(JawKind jaw, const std::array<std::optional<Arch>, 2>& arches);

// The mean over the sample of clamp(V(q - h m) - V(q + h m), -500, 2500), q and m the moved
// point and normal, V the trilinear CT sample.
double agreement(const Volume& volume, const Oriented& sample, const Rigid& pose, double h);

struct Scored {
  Rigid pose;
  double score = 0;
};

// Pattern search from `start`: moves of +-step mm along the world axes and turns of +-2 step
// degrees about them through the moved centroid, each taken when it raises the agreement;
// the step halves after a pass without gain until it is below max(0.04 h, 0.02).
Scored climb(const Volume& volume, const Oriented& sample, const Rigid& start, double step, double h);

// A scan as the searches use it: its vertices and normals (three floats each) and its jaw.
struct ScanSurface {
  std::span<const float> positions, normals;
  JawKind jaw = JawKind::bite;
};

// One scan placed against its jaw's target; none for a scan of fewer than 50 vertices,
// without a normal per vertex, with fewer than 20 usable sample points, or a target of
// fewer than 2 points.
std::optional<Scored> assisted(const Volume& volume, const ScanSurface& scan, const Target& target);

// Every scan placed: each on its own target first, then every other scan climbed from the best
// one's pose, which replaces its own when it scores strictly higher (so a scan without a
// target can still be placed). All none when no scan was placed on its own.
std::vector<std::optional<Scored>> assisted_set(const Volume& volume, std::span<const ScanSurface> scans,
                                                std::span<const std::optional<Target>> targets);

// Delta and fitness of a placement against the CT's edges, from the 4000-point sample; delta
// kNothingMeasured and fitness 0 when no sample point lies on an edge of at least 600.
Match fit_of(const Volume& volume, const ScanSurface& scan, const Rigid& pose);

// Three climbs from `start`: (step 1.0, h 2.5), (1.0, 1.0), (0.5, 0.5), each from the last.
Scored settle(const Volume& volume, const Oriented& sample, const Rigid& start);

// `settle` on the scan's 4000-point sample from `start`, then `fit_of`.
Match refine(const Volume& volume, const ScanSurface& scan, const Rigid& start);

}  // namespace vt
