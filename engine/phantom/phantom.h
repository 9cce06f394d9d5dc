// Synthetic head-and-jaw CBCT with known anatomy: a test oracle and sample case.
//
// `make_anatomy` draws a patient from a seed and options: the dental arches, 28 tooth
// positions with FDI numbers (some missing), mandible with rami and condyles, maxilla with
// palate, sinuses and nasal cavity, both mandibular canals, airway, soft tissue and the head
// pose in the scanner. Anatomy is built in its own frame (x to the patient's left, y to the
// back, z up, origin on the bite plane at the midline, the lower front teeth at y = 0) and
// placed in the scanner's patient frame (DICOM LPS) by `to_patient`.
//
// `render` samples it on the CT grid (axial slices, x fastest) as calibrated grey values with
// partial-volume blur, noise, a cylindrical field of view and optional metal streaks, and the
// matching label volume (0 background, 1 upper jaw bone, 2 mandible, 3 upper teeth,
// 4 lower teeth, 5 mandibular canal) with a second one numbering the teeth (each tooth's voxels
// hold its FDI number, all others 0). `dicom_series` writes the CT as DICOM files,
// `dentition_scan` meshes a jaw's teeth and gums as an intra-oral scan would see them, in the
// scan's own coordinates, and `truth_json` reports where everything is, in patient mm.
// Every result is a pure function of the options: the same seed gives the same bytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mesh/mesh.h"
#include "phantom/arch_curve.h"
#include "phantom/geometry.h"
#include "volume/volume.h"

namespace vt::phantom {

struct Options {
  uint64_t seed = 1;
  double voxel = 0.3;                       // mm, isotropic (0.2 to 0.4)
  double fov_diameter = 140;                // mm, the reconstructed cylinder
  double fov_height = 100;                  // mm
  std::optional<std::vector<int>> missing;  // FDI numbers; the seed chooses when absent
  int metal_crown = 0;                      // FDI number of a tooth with a metal crown, 0: none
  double noise = 25;                        // standard deviation of the noise, HU
  bool deflate = false;                     // DICOM data sets deflated
};

// Checks ranges and FDI numbers; an empty text when the options can be used.
std::string check_options(const Options& options);

// A root as a rounded cone from its start inside the crown's neck to its apex.
struct Root {
  Vec3 start, apex;
  double start_radius, apex_radius;
};

struct Tooth {
  int fdi = 0;
  bool upper = false;
  Vec3 cej;        // centre of the neck (cemento-enamel junction)
  Vec3 axis;       // unit, from the apex towards the crown
  Vec3 mesial;     // unit, along the arch towards the midline, across the axis
  Vec3 buccal;     // unit, towards the cheek or lip, across the axis
  double crown_height = 0, root_length = 0, half_mesiodistal = 0, half_buccolingual = 0;
  std::vector<Root> roots;
  bool metal = false;
  int kind() const { return fdi % 10; }  // 1 central incisor … 7 second molar
  Vec3 tip() const { return cej + axis * crown_height; }
  Vec3 apex() const { return cej - axis * root_length; }
};

// A canal as a polyline (anatomical mm) with its lumen radius and cortical wall.
struct Canal {
  std::vector<Vec3> points;  // from the mandibular foramen to the mental foramen
};

struct Anatomy {
  Options options;
  Rigid to_patient;                 // anatomical frame to patient (LPS) mm
  ArchCurve lower, upper;           // middle of each dentition at the bite plane
  double bite_gap = 1;              // mm between upper and lower cusp tips
  std::vector<Tooth> teeth;         // present teeth
  std::vector<int> missing;         // FDI numbers, sorted
  Canal right_canal, left_canal;
  double canal_radius = 1.3;
  double ramus_start = 0;           // arc length of the lower curve where each ramus begins
  double dentition_end = 0;         // arc length of the distal face of the second molars
  Rigid upper_scan_pose, lower_scan_pose;  // scan coordinates to patient mm
  std::vector<double> lower_crest, upper_crest;  // alveolar crest height along the arc (see crest_at)

  // The crest height (anatomical z) at arc length s of a jaw's curve.
  double crest_at(bool upper_jaw, double s) const;

  // Arc length of a jaw's curve, each side of the midline, to the distal face of its last
  // teeth (the second molars' place when a quadrant has no teeth).
  double dentition_reach(bool upper_jaw) const;

  // The plane of a ramus (side -1 right, +1 left): its front foot at the bite plane, the
  // horizontal direction backwards along it and the outward normal.
  struct RamusFrame {
    Vec3 origin, along, out;
  };
  RamusFrame ramus_frame(double side) const;
};

inline constexpr double kCrestStep = 0.5;    // mm of arc between crest samples
inline constexpr double kArcReach = 110;     // mm of arc each side of the midline

Anatomy make_anatomy(const Options& options);

// The CT grid and its labels.
struct Scan {
  Volume ct;                    // HU, axes along the patient frame
  std::vector<uint8_t> labels;  // one class per voxel, same order as ct.voxels
  std::vector<uint8_t> teeth;   // the FDI number of each voxel's tooth, 0 outside the teeth
};

Scan render(const Anatomy& anatomy);

// One DICOM Part 10 file per axial slice, lowest slice first.
std::vector<std::vector<uint8_t>> dicom_series(const Scan& scan, const Anatomy& anatomy);

// The visible surface of a jaw's teeth and gums, in the scan's own coordinates.
Mesh dentition_scan(const Anatomy& anatomy, bool upper_jaw);
std::vector<uint8_t> binary_stl(const Mesh& mesh, const std::string& title);

// The middle of each jaw's bone along its arch, the line a curve traced through the jaw bone
// should follow. It lies in the section parallel to the bite plane at the height of the jaw's
// centroid as scanned (the bright tissue of its bone and teeth inside the scanned cylinder; the
// mandible below the bite plane, the upper jaw 0 to 30 mm above it), the height a plane through
// the jaw's centroid passes at. In that section it is the middle of the mandible's body or of
// the maxilla's alveolar ridge across the curve, from their cross-section model: the roots lie
// inside them; the palate, the rami and the crowns are not part of it. 41 points over the
// dentition's reach, from the patient's right to left, in patient mm; the mandible's first.
std::array<std::vector<Vec3>, 2> bone_arches(const Anatomy& anatomy, const Volume& ct);

// Ground truth in patient mm (LPS): {"dims", "arches": {"mandible", "maxilla"} (21 points each
// along the middle of the dentition on the bite plane, patient's right to left), "boneArches":
// {"mandible", "maxilla"} (`bone_arches`: the middle of the jaw bone at its centroid's height,
// 15 to 25 mm from the bite plane), "bitePlane": {"point", "normal" (towards the head)},
// "teeth": [{"fdi", "crown" (top of the crown on the tooth's axis), "apex" (root tip on the
// axis), "axis" (unit, apex to crown), "bulge" (on the axis, 0.4 of the crown height above the
// neck, where the crown is widest), "buccal" (unit, towards the cheek across the axis),
// "buccolingual" (the crown's width through the bulge along "buccal", mm)}] (present teeth, by
// FDI number), "missing", "canals":
// {"right", "left" (foramen to mental foramen), "radius"}, "scanPoses": {"upper", "lower"}
// (column-major 4 x 4, scan coordinates to patient mm)}.
std::string truth_json(const Anatomy& anatomy, const Volume& ct);

}  // namespace vt::phantom
