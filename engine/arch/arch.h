// Dental arch detection: finds the curve along the mandible's or the maxilla's dentition in
// a CBCT, with the plane it lies in and a confidence, from the AI label map or from the CT.
//
// Sources, tried in this order by `find_arch`:
// 1. `curves_from_labels`: the jaws traced in the AI label map (confidence 1, `ai` set);
// 2. `cpr_curve` (mandible) / `maxilla_curve`: the jaw bone traced in a CT slice image. The
//    maxilla is searched from the teeth up even when the bite plane passes the mandible's band,
//    and when the slice through its centroid cuts the palate (no band, or one whose
//    cross-sections mostly run past their reach) slices lower down are tried, a millimetre at a
//    time down to the seed;
// 3. `detect`: dense bright points around the bite level, binned by angle.
// All grey levels are nominal CT levels carried over to the scan by `GreyScale`.
// Every curve runs from the patient's right to the patient's left (towards +x in the
// patient frame). Nothing here changes the volume or the label map.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "volume/volume.h"

namespace vt {

// The search that found a curve: the label map's traced jaw, the CT's traced jaw, or the
// CT's dense points.
enum class ArchSource { labels, traced, dense };

struct Arch {
  double confidence = 0;
  std::array<double, 3> plane_point{0, 0, 0};
  std::array<double, 3> plane_normal{0, 0, 1};
  std::vector<std::array<double, 3>> points;  // from the patient's right to left
  bool ai = false;                            // found in the AI label map
  ArchSource source = ArchSource::dense;
};

enum class Jaw { mandible, maxilla };

// A plane by a point and a unit normal.
struct Plane {
  Vec3 point{0, 0, 0};
  Vec3 normal{0, 0, 1};
  double height(const Vec3& x) const;  // signed distance along the normal
};

// What `vt_arch` answers when no source finds an arch.
inline constexpr const char* kNoArchMessage = "Couldn't find the teeth to draw the arch; place its points by hand.";

// The arch of a jaw, trying the sources in order; none when no source finds one.
// `labels` is the AI label map (one byte per voxel) or empty.
std::optional<Arch> find_arch(const Volume& volume, std::span<const uint8_t> labels, Jaw jaw,
                              double threshold);

// The cached pair filled on first need: `detect` of the mandible and of the maxilla at 1500.
std::array<std::optional<Arch>, 2> arches(const Volume& volume);

// The CT-only searches.
std::optional<Arch> detect(const Volume& volume, Jaw jaw, double threshold);
std::optional<Arch> cpr_curve(const Volume& volume);
std::optional<Arch> maxilla_curve(const Volume& volume);

// The bite plane of the CT with the mandible's `detect` arch it was found from. Without the
// maxilla's `detect` arch the plane passes the mandible's band, below the teeth:
// `teeth_height` is then the height above it where the teeth meet, else 0.
struct CtBite {
  Plane plane;
  Arch mandible;
  double teeth_height = 0;
};
std::optional<CtBite> bite(const Volume& volume);

// The chin point of a set of points: among the lowest 40 % by z, the most forward (smallest y).
std::optional<Vec3> chin(std::span<const Vec3> points);
// The chin of the CT: `chin` of the bone voxels within 10 mm of the volume's middle x.
std::optional<Vec3> pogonion(const Volume& volume);

// Unit normal of the best plane through the points by inverse iteration from `hint`;
// oriented like the hint; the hint itself for a degenerate set.
Vec3 plane_normal_of(std::span<const Vec3> points, const Vec3& hint);

// An arch through points given in the 2D frame of a plane (origin, e1, e2, normal n).
std::optional<Arch> arch_through(std::span<const std::array<double, 2>> points, const Vec3& origin,
                                 const Vec3& e1, const Vec3& e2, const Vec3& normal);
// The same for world points: the frame is built from the normal at `origin`.
std::optional<Arch> teeth_arch(std::span<const Vec3> points, const Vec3& origin, const Vec3& normal);

}  // namespace vt
