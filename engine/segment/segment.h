// Segmentation: the jaws and the FDI-numbered teeth of a CBCT as closed surfaces.
//
// `segment_anatomy` answers the anatomy objects of a scan: 1 "Mandible", 2 "Mandible + Teeth",
// 3 "Maxilla", 4 "Maxilla + Teeth" (each optional) and one object per tooth with its FDI number
// as id. It works from the AI label map when one is given (`segment_from_labels` for the local
// network's classes, `segment_from_service` for a cloud map, whose surfaces are moved onto the
// grey-value edge by `to_edge`) and falls back to the grey values alone (`segment`) when there
// is no map or the map gives nothing.
//
// Every object is a voxel mask made into a closed, outward-wound surface: `surface_of` samples
// the mask on a `Label` bit grid of at most 24000000 cells (coarser strides for large boxes),
// runs surface nets on it and relaxes each vertex inside its own cell. The classical jaw bones
// are surface nets of the grey values at the scan's bone level within each jaw's cells.
//
// The tooth finder (`find_teeth`) separates merged tooth voxels into single teeth along the
// dental arch: exact distance transform (`distance_squared`), watershed with a 0.4 mm merge
// rule (`watershed`), merges and splits by a table of typical tooth widths, acceptance near
// the arch, a midline moved onto the nearest contact, quadrants by the patient's side and
// numbering by fitting typical tooth centres (`positions`).
//
// Positions are patient millimetres (LPS: +x is the patient's left); the arch curves run from
// the patient's right to the left, so teeth at negative arch positions (the patient's right)
// are in quadrants 1 and 4. Work runs on the data-parallel pool; tie orders are fixed, so
// answers never depend on the number of threads. Nothing here changes the volume or the map.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "arch/arch.h"
#include "mesh/mesh.h"
#include "volume/volume.h"

namespace vt {

// One anatomy object: id 1-4 for the jaw objects, the FDI number for a tooth.
struct SegmentObject {
  uint32_t id = 0;
  Mesh mesh;
};

struct Segmentation {
  std::vector<SegmentObject> objects;  // 1, 2, 3, 4 as present, then the teeth
  bool ai = false;                     // made from the AI label map
};

// The dispatch: from the label map when it is given (one byte per voxel; `cloud` when it came
// from the cloud service) and yields an object, else the classical segmentation. None when
// neither route produced an object.
std::optional<Segmentation> segment_anatomy(const Volume& volume, std::span<const uint8_t> labels, bool cloud);

// The routes. Each answers the objects it could make (possibly none).
std::vector<SegmentObject> segment_from_labels(const Volume& volume, std::span<const uint8_t> labels);
std::vector<SegmentObject> segment_from_service(const Volume& volume, std::span<const uint8_t> labels);
std::vector<SegmentObject> segment(const Volume& volume);

// ---- Masks and their surfaces ----

// A half-open voxel box: low <= index < high per axis.
struct VoxelBox {
  std::array<uint32_t, 3> low{0, 0, 0}, high{0, 0, 0};
  static VoxelBox whole(const Volume& volume) { return {{0, 0, 0}, volume.dims}; }
  bool empty() const { return !(low[0] < high[0] && low[1] < high[1] && low[2] < high[2]); }
};

// Whether a voxel (x, y, z) belongs to an object.
using VoxelMask = std::function<bool(uint32_t x, uint32_t y, uint32_t z)>;

// The cell budget of every grid, and the stride that keeps a box of extents e within it:
// the smallest s of 1 ... 15 with (e0/s + 3)(e1/s + 3)(e2/s + 3) <= budget, else 16.
inline constexpr std::size_t kGridBudget = 24000000;
uint32_t grid_stride(const std::array<uint32_t, 3>& extents);

// A mask sampled every `stride`-th voxel from `first`, one bit per sample.
struct Label {
  std::array<uint32_t, 3> first{0, 0, 0};
  uint32_t stride = 1;
  std::array<uint32_t, 3> dims{0, 0, 0};
  std::vector<uint64_t> bits;

  bool at(std::size_t i, std::size_t j, std::size_t k) const {
    const std::size_t n = (k * dims[1] + j) * dims[0] + i;
    return (bits[n >> 6] >> (n & 63)) & 1;
  }
  // The closed surface around the set samples, in world mm, wound outwards.
  Mesh surface(const Volume& volume) const;
};

// The bounding box of the mask's voxels within `box` (empty when none).
VoxelBox mask_bounds(const Volume& volume, const VoxelMask& mask, const VoxelBox& box);
// The mask sampled on the label grid of its bounds within `box`; none when no voxel is set.
std::optional<Label> label_of(const Volume& volume, const VoxelMask& mask, const VoxelBox& box);
// The surface of the mask within `box`: empty when no voxel is set.
Mesh surface_of(const Volume& volume, const VoxelMask& mask, const VoxelBox& box);

// ---- The tooth finder ----

// The geometry the tooth finder works along: the bite plane (normal towards the upper jaw),
// each jaw's arch curve (patient's right to left) and front point, when known.
struct ArchGeometry {
  Plane bite;
  std::optional<std::vector<Vec3>> lower_arch, upper_arch;
  std::optional<Vec3> lower_front, upper_front;
};

// The tooth finder's answer: a coarse grid of cell labels (0 no tooth, k + 1 the k-th tooth)
// over the voxels from `first` in cells of `cell` voxels, and the FDI numbers of the teeth.
struct TeethRecord {
  std::array<uint32_t, 3> first{0, 0, 0};
  uint32_t cell = 1;
  std::array<uint32_t, 3> dims{0, 0, 0};
  std::vector<uint16_t> cells;
  std::vector<uint8_t> fdi;  // by label - 1: upper jaw first, then lower

  // The label of the cell holding a voxel; 0 outside the grid.
  uint16_t label_at(uint32_t x, uint32_t y, uint32_t z) const;
  // Per tooth (label - 1), the voxel box of its cells grown by one cell, clamped to the volume.
  std::vector<VoxelBox> boxes(const Volume& volume) const;
};

// Typical mesio-distal tooth widths (mm) for positions 1 ... 8 from the midline, and the
// expected width at a distance along the arch from the midline.
struct ToothWidths {
  static const std::array<double, 8>& of(bool upper);
  static double expected(bool upper, double distance);
  static double widest(bool upper, double distance) { return 1.15 * expected(upper, distance); }
  // How many typical teeth lie between the midline and a signed distance along the arch
  // (negative on the other side), the last position continuing; and its inverse.
  static double teeth_to(bool upper, double distance);
  static double distance_at(bool upper, double teeth);
};

// Finds and numbers the teeth. With a label map the tooth voxels are its classes 3 (upper) and
// 4 (lower); without one they are found from the grey values near the arch (see the source).
std::optional<TeethRecord> find_teeth(const Volume& volume, const ArchGeometry& geometry,
                                      std::span<const uint8_t> labels);

// Exact squared Euclidean distance (mm²) from every set cell to the nearest unset cell, by
// lower envelopes of parabolas along x, y and z in turn; unset cells get 0. `step` is the
// cell's size along each axis in mm. A grid without unset cells gets +infinity in every cell.
std::vector<float> distance_squared(const std::vector<uint8_t>& set, const std::array<uint32_t, 3>& dims,
                                    const Vec3& step);

// Watershed of the set cells (squared distances above 0, as `distance_squared` gives them) by
// decreasing distance (ties by cell index): a cell without a
// basin among its face neighbours (of the same group, when groups are given) starts one with
// its distance as the peak; otherwise the neighbouring basin with the highest peak absorbs the
// others whose peak is less than `merge` above the cell's distance, and the cell joins the
// basin of its neighbour with the largest distance (the first of -x, +x, -y, +y, -z, +z on
// ties). Answers each cell's basin, numbered 1, 2, ... in order of appearance; 0 unset.
std::vector<uint32_t> watershed(const std::vector<float>& distance_squared, const std::vector<uint8_t>& group,
                                const std::array<uint32_t, 3>& dims, double merge);

// Numbers the teeth of one quadrant: `distances` from the midline in increasing order (at most
// 8 are used). Answers the position (1 ... 8) of each tooth used, fitting typical centres at a
// scale of 0.85 ... 1.15 by least squares.
std::vector<int> positions(bool upper, std::span<const double> distances);

// ---- Output on the CT grid ----

// One byte per voxel: 0 background, 1 upper jaw bone (object 3), 2 mandible (object 1) and each
// tooth's FDI number, from closed object surfaces (a voxel is inside when a ray along +z from
// its centre crosses the surface an odd number of times).
std::vector<uint8_t> label_volume(const Volume& volume, std::span<const SegmentObject> objects);

// Which voxels a closed mesh holds (world mm), one byte per voxel.
std::vector<uint8_t> inside_voxels(const Volume& volume, const Mesh& mesh);

}  // namespace vt
