// What lies at a point of the phantom's anatomy: the material (for the grey value) and the
// label class, from signed distances to the teeth, jaws, canals, cavities and skin.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "phantom/phantom.h"

namespace vt::phantom {

enum class Material : uint8_t { Air, Soft, Cancellous, Cortical, Dentin, Enamel, Pulp, Metal };

struct Tissue {
  Material material;
  uint8_t label;     // 0 background, 1 upper jaw bone, 2 mandible, 3 upper teeth, 4 lower teeth, 5 canal
  uint8_t tooth = 0;  // the FDI number of the tooth the point lies in, 0 outside the teeth
};

// Axis-aligned bounds in the anatomical frame.
struct Box {
  Vec3 low{1e30, 1e30, 1e30}, high{-1e30, -1e30, -1e30};
  void add(const Vec3& p, double margin);
  bool contains(const Vec3& p) const {
    return p[0] >= low[0] && p[0] <= high[0] && p[1] >= low[1] && p[1] <= high[1] &&
           p[2] >= low[2] && p[2] <= high[2];
  }
};

class TissueModel {
 public:
  explicit TissueModel(const Anatomy& anatomy);

  Tissue at(const Vec3& p) const;  // p in the anatomical frame

  // Teeth and gums of one jaw as one surface (negative inside), for the intra-oral scans.
  double dentition(bool upper_jaw, const Vec3& p) const;

  // Signed distance to one tooth's surface (negative inside).
  double tooth_distance(const Tooth& tooth, const Vec3& p) const;

  // A jaw's cross-section across its curve at arc length s and height z: the middle of the
  // mandible's body or of the maxilla's alveolar ridge as a signed distance from the curve
  // (positive outward), its half width, and its lower and upper ends.
  struct Section {
    double middle, half_width, bottom, top;
  };
  Section mandible_section(double s, double z) const;
  Section ridge_section(double s, double z) const;

 private:
  struct NearestTooth {
    const Tooth* tooth = nullptr;
    double distance = 1e30;
  };
  struct CanalPiece {
    Box bounds;
    std::size_t first, last;  // point indices
  };

  NearestTooth nearest_tooth(const Vec3& p, int jaw) const;  // jaw: 0 both, 1 upper, 2 lower
  Tissue tooth_tissue(const Tooth& tooth, const Vec3& p, double distance) const;
  double canal_distance(const Vec3& p) const;
  double mandible(const Vec3& p, const ArchCurve::Place& lower) const;
  double ramus(const Vec3& p, double side) const;
  double maxilla(const Vec3& p, const ArchCurve::Place& upper) const;
  double cavities(const Vec3& p) const;
  bool in_head(const Vec3& p) const;
  bool in_airway(const Vec3& p) const;
  bool in_mouth_air(const Vec3& p, const ArchCurve::Place& lower, const ArchCurve::Place& upper) const;
  double vertebra(const Vec3& p) const;

  const Anatomy& a_;
  std::vector<Box> tooth_bounds_;
  std::vector<CanalPiece> canal_pieces_;
  std::vector<const Canal*> canal_of_piece_;
  Box canal_bounds_;
  std::array<Anatomy::RamusFrame, 2> rami_;  // right, left
  double depth_ = 40;     // y of the lower curve at the second molars
  double palate_end_ = 50;  // y of the back of the hard palate
};

}  // namespace vt::phantom
