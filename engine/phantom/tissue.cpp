/*
 * Classifies any point of the phantom's anatomy into a material and label by evaluating signed
 * distance fields: negative inside, and combined with min, max and their smooth blends. The
 * constructor precomputes bounding boxes for each tooth and for pieces of each mandibular canal,
 * the two ramus frames, and two reference depths taken from the arch curves. `at` then tests the
 * structures in a fixed priority: head outline, teeth, canal, mandible, maxilla, vertebrae, air
 * spaces, and finally soft tissue, so earlier structures overwrite later ones where they overlap.
 * `dentition` reuses the same tooth and jaw fields to give one gum-and-teeth surface per jaw.
 */
#include "phantom/tissue.h"

#include <algorithm>
#include <cmath>

namespace vt::phantom {

namespace {

// A blended intersection, obtained by negating both arguments of the blended union and negating
// its result.
double smooth_max(double a, double b, double k) { return -smooth_min(-a, -b, k); }

// A rectangle of half sizes (hx, hy) with corners rounded by r, centred on the origin.
double rounded_rect(double x, double y, double hx, double hy, double r) {
  // q measures how far |p| lies beyond the inner rectangle shrunk by r; the hypot term is the
  // distance outside it and the min/max term is negative inside. For example, hx=hy=5, r=1 at
  // (7,0): qx=3, qy=-4, giving 3+0-1=2, the gap to the edge at x=5.
  double qx = std::abs(x) - (hx - r), qy = std::abs(y) - (hy - r);
  double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
  return outside + std::min(std::max(qx, qy), 0.0) - r;
}

// Rounded cone between spheres (a, ra) and (b, rb): exact signed distance.
double round_cone(const Vec3& p, const Vec3& a, const Vec3& b, double ra, double rb) {
  Vec3 ba = b - a, pa = p - a;
  // Lengths are kept multiplied by l2 to avoid square roots until the end; il2 scales them back.
  double l2 = dot(ba, ba), rr = ra - rb, a2 = l2 - rr * rr, il2 = 1.0 / l2;
  double y = dot(pa, ba), z = y - l2;
  Vec3 w = pa * l2 - ba * y;
  double x2 = dot(w, w), y2 = y * y * l2, z2 = z * z * l2;
  double k = (rr > 0 ? 1 : -1) * rr * rr * x2;
  // Beyond the b end, the nearest feature is the sphere around b.
  if ((z > 0 ? 1 : -1) * a2 * z2 > k) return std::sqrt(x2 + z2) * il2 - rb;
  // Before the a end, the nearest feature is the sphere around a; otherwise the point faces the
  // slanted side.
  if ((y > 0 ? 1 : -1) * a2 * y2 < k) return std::sqrt(x2 + y2) * il2 - ra;
  return (std::sqrt(x2 * a2 * il2) + y * rr) * il2 - ra;
}

// Approximate signed distance to an ellipsoid of semi-axes r, p relative to its centre.
double ellipsoid(const Vec3& p, const Vec3& r) {
  // q scales p by the semi-axes and q2 scales it twice; k0*(k0-1)/k1 is exact on a sphere. For
  // r=(2,2,2) and p=(4,0,0): k0=2, k1=1, giving 2. At the centre k1 is 0, so the depth of the
  // smallest semi-axis is returned instead.
  Vec3 q{p[0] / r[0], p[1] / r[1], p[2] / r[2]};
  Vec3 q2{q[0] / r[0], q[1] / r[1], q[2] / r[2]};
  double k0 = length(q), k1 = length(q2);
  return k1 > 0 ? k0 * (k0 - 1) / k1 : -std::min({r[0], r[1], r[2]});
}

// Signed distance to a closed polygon in the plane (negative inside).
template <std::size_t N>
double polygon(double x, double y, const double (&v)[N][2]) {
  // d holds the smallest squared distance to any edge; s starts outside (+1) and flips at each
  // edge the point's horizontal line crosses on the relevant side.
  double d = 1e30, s = 1;
  for (std::size_t i = 0, j = N - 1; i < N; j = i, ++i) {
    double ex = v[j][0] - v[i][0], ey = v[j][1] - v[i][1];
    double wx = x - v[i][0], wy = y - v[i][1];
    double t = std::clamp((wx * ex + wy * ey) / (ex * ex + ey * ey), 0.0, 1.0);
    double bx = wx - ex * t, by = wy - ey * t;
    d = std::min(d, bx * bx + by * by);
    // The edge crosses the point's row either upwards with the point to its left, or downwards
    // with it to its right; each such crossing toggles inside and outside.
    bool c1 = y >= v[i][1], c2 = y < v[j][1], c3 = ex * wy > ey * wx;
    if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
  }
  return s * std::sqrt(d);
}

// The ramus outline seen from the side: along the ramus (from its front edge at the
// retromolar region backwards) and up, mm.
constexpr double kRamusOutline[][2] = {{-4, -14}, {4, 17},  {9, 15},   {15, 8},   {21, 12},
                                       {24, 18},  {29, 18}, {31, 8},   {33, -20}, {31, -33},
                                       {24, -39}, {0, -40}};

// Cortical shell of the jaws: thin at the alveolar crest, thick at the lower border.
double cortex(double z) { return 1.0 + 1.6 * clamp01((std::abs(z) - 12) / 25); }

}  // namespace

// A default Box is inverted (low above high), so the first call sets it to that point plus the
// margin.
void Box::add(const Vec3& p, double margin) {
  for (int i = 0; i < 3; ++i) {
    low[i] = std::min(low[i], p[i] - margin);
    high[i] = std::max(high[i], p[i] + margin);
  }
}

TissueModel::TissueModel(const Anatomy& anatomy) : a_(anatomy) {
  for (const Tooth& t : a_.teeth) {
    Box box;
    // The crown box covers tip and neck padded by the larger half width plus 1.5 mm; each apex
    // adds its radius plus 2 mm. nearest_tooth skips a tooth whose box misses the point.
    double margin = std::max(t.half_mesiodistal, t.half_buccolingual) + 1.5;
    box.add(t.tip(), margin);
    box.add(t.cej, margin);
    for (const Root& r : t.roots) box.add(r.apex, r.apex_radius + 2);
    tooth_bounds_.push_back(box);
  }
  for (const Canal* canal : {&a_.right_canal, &a_.left_canal}) {
    const auto& pts = canal->points;
    // The canal is split into runs of 8 segments whose end points are shared, so no segment is
    // lost. With 20 points the pieces are [0,8], [8,16] and [16,19]; a canal of fewer than two
    // points yields none.
    for (std::size_t first = 0; first + 1 < pts.size(); first += 8) {
      CanalPiece piece{{}, first, std::min(first + 8, pts.size() - 1)};
      for (std::size_t i = piece.first; i <= piece.last; ++i) {
        piece.bounds.add(pts[i], a_.canal_radius + 1);
        // The union box lets canal_distance reject most points with one test; the padding of
        // radius plus 1 mm covers every distance at() compares against.
        canal_bounds_.add(pts[i], a_.canal_radius + 1);
      }
      canal_pieces_.push_back(piece);
      // Parallel to canal_pieces_: entry k names the canal whose points piece k indexes.
      canal_of_piece_.push_back(canal);
    }
  }
  // Index 0 is side -1 and index 1 is side +1, matching the lookup in ramus().
  rami_ = {a_.ramus_frame(-1), a_.ramus_frame(1)};
  depth_ = a_.lower.at(a_.dentition_end)[1];
  palate_end_ = a_.upper.at(a_.dentition_end + 2)[1] + 6;
}

// Works in the tooth's frame: h along the axis from the neck, m mesially, b buccally. The crown is
// a superellipse cylinder whose radii swell with height, closed by a top and by a floor 3 mm below
// the neck, and smoothly joined with the roots.
double TissueModel::tooth_distance(const Tooth& t, const Vec3& p) const {
  Vec3 d = p - t.cej;
  double h = dot(d, t.axis), m = dot(d, t.mesial), b = dot(d, t.buccal);
  double hc = t.crown_height, rel = h / hc, top_rel = clamp01(rel);
  // Above the neck, a parabola equals 1 at 0.4 of the crown height and 0 at -0.2 and 1.0; below
  // the neck it falls by 0.6 over 3 mm. For example, rel=1 gives g=0.8, rel=0.4 gives g=1, and
  // h=-3 gives g=0.88.
  double bulge = rel >= 0 ? 1 - (rel - 0.4) * (rel - 0.4) / 0.36 : 1 - std::min(-h / 3, 1.0) * 0.6;
  double g = 0.8 + 0.2 * std::max(bulge, 0.0);
  double rm = t.half_mesiodistal * g, rb = t.half_buccolingual * g;
  // Kinds up to 3 taper buccolingually towards the tip, to 0.4 of the width at the top; kind 3
  // also narrows mesiodistally to 0.6.
  if (t.kind() <= 3) rb *= 1 - 0.6 * std::pow(top_rel, 1.5);
  if (t.kind() == 3) rm *= 1 - 0.4 * top_rel * top_rel;
  double squareness = t.kind() >= 4 ? 2.8 : 2.0;  // molars and premolars look boxy from above
  // q is 1 on the crown's wall; the larger exponent squares the outline.
  double q = std::pow(std::pow(std::abs(m / rm), squareness) + std::pow(std::abs(b / rb), squareness), 1 / squareness);
  double radial = (q - 1) * std::min(rm, rb);
  double top = hc;
  // For kinds 4 and up, the occlusal top sinks by up to 1 mm at the centre (q=0), and a ±0.4 mm
  // cosine ripple raises cusps.
  if (t.kind() >= 4) top -= 1.0 * std::max(0.0, 1 - q * q) - 0.4 * std::cos(m * 2.2 / rm) * std::cos(b * 1.6 / rb);
  double body = smooth_max(smooth_max(radial, h - top, 1.2), -(h + 3), 0.5);
  // With no roots this stays at 1e30, and the crown body alone decides the result.
  double roots = 1e30;
  for (const Root& r : t.roots)
    roots = std::min(roots, round_cone(p, r.start, r.apex, r.start_radius, r.apex_radius));
  return smooth_min(body, roots, 1.0);
}

TissueModel::NearestTooth TissueModel::nearest_tooth(const Vec3& p, int jaw) const {
  NearestTooth best;
  for (std::size_t i = 0; i < a_.teeth.size(); ++i) {
    const Tooth& t = a_.teeth[i];
    // Points outside a tooth's box are never measured against it, so a distance of 1e30 with a
    // null tooth means no box held the point.
    if ((jaw == 1 && !t.upper) || (jaw == 2 && t.upper) || !tooth_bounds_[i].contains(p)) continue;
    double d = tooth_distance(t, p);
    if (d < best.distance) best = {&t, d};
  }
  return best;
}

Tissue TissueModel::tooth_tissue(const Tooth& t, const Vec3& p, double distance) const {
  const uint8_t label = t.upper ? 3 : 4, fdi = uint8_t(t.fdi);
  double h = dot(p - t.cej, t.axis);
  // Metal fills the whole crown and the neck down to 0.5 mm below it, ahead of pulp and enamel.
  if (t.metal && h > -0.5) return {Material::Metal, label, fdi};
  // The pulp: a chamber in the lower crown reaching 2.5 mm into the neck, and a canal in each
  // root ending 0.8 mm short of its apex.
  Vec3 local = p - (t.cej + t.axis * (0.2 * t.crown_height));
  // The chamber is an ellipsoid centred 0.2 crown heights above the neck, with 0.3 of each half
  // width sideways; it reaches 0.3 crown heights upward and 2.5 mm downward.
  Vec3 chamber{dot(local, t.mesial) / (t.half_mesiodistal * 0.3),
               dot(local, t.buccal) / (t.half_buccolingual * 0.3), h > 0.2 * t.crown_height
                   ? dot(local, t.axis) / (0.3 * t.crown_height) : dot(local, t.axis) / 2.5};
  if (dot(chamber, chamber) <= 1) return {Material::Pulp, label, fdi};
  for (const Root& r : t.roots) {
    // The canal stops 0.8 mm short of the apex, moving from the apex towards the root's start.
    Vec3 end = r.apex + (r.start - r.apex) * (0.8 / length(r.start - r.apex));
    // The canal's radius is 0.3 of the root's start radius, capped at 0.7 mm, and tapers to 0.22
    // mm.
    if (round_cone(p, r.start, end, std::min(0.7, r.start_radius * 0.3), 0.22) <= 0)
      return {Material::Pulp, label, fdi};
  }
  double enamel = 0.4 + 1.4 * clamp01(h / t.crown_height);  // thin at the neck, thick on the cusps
  // Only above the neck: the point is enamel when it lies within the enamel depth of the surface.
  // Halfway up the crown that depth is 1.1 mm.
  if (h > 0 && distance > -enamel) return {Material::Enamel, label, fdi};
  return {Material::Dentin, label, fdi};
}

double TissueModel::canal_distance(const Vec3& p) const {
  if (!canal_bounds_.contains(p)) return 1e30;
  double best = 1e30;
  for (std::size_t k = 0; k < canal_pieces_.size(); ++k) {
    const CanalPiece& piece = canal_pieces_[k];
    if (!piece.bounds.contains(p)) continue;
    const auto& pts = canal_of_piece_[k]->points;
    // Each piece tests its segments from first to last, the last point being only an end.
    for (std::size_t i = piece.first; i < piece.last; ++i)
      best = std::min(best, segment_distance(p, pts[i], pts[i + 1]));
  }
  return best;
}

double TissueModel::ramus(const Vec3& p, double side) const {
  const auto& [origin, along, out] = rami_[side < 0 ? 0 : 1];
  Vec3 d = p - origin;
  double pa = dot(d, along), pn = dot(d, out), pz = p[2];
  // Outside this window around the frame, the ramus is treated as absent.
  if (pa < -20 || pa > 50 || std::abs(pn) > 25) return 1e30;
  // The thickness factor runs from 0.55 at the borders to 1.0 in the middle. At pa=15, (15+4)/38
  // is 0.5 and the sine gives 1.
  double lens = 0.55 + 0.45 * std::sin(M_PI * clamp01((pa + 4) / 38));  // thin at the borders
  // The half thickness grows from 3.2 mm above z=-5 to 5.0 mm at z=-30 and below, before the lens
  // factor.
  double thickness = (3.2 + 1.8 * clamp01((-pz - 5) / 25)) * lens;
  double outline = polygon(pa, pz, kRamusOutline);
  double round = 1.5;  // edges of the plate are rounded
  double wx = outline + round, wy = std::abs(pn + 0.5) - (thickness - round);
  // The side outline is extruded to the half thickness across pn, centred at pn=-0.5, and rounded
  // by 1.5 mm along its edges, as in rounded_rect.
  double plate = std::min(std::max(wx, wy), 0.0) + std::hypot(std::max(wx, 0.0), std::max(wy, 0.0)) - round;
  // The condyle's centre lies 27 mm along the frame, 2 mm against out, and 21 mm up from the
  // origin.
  Vec3 c = d - along * 27 + out * 2.0 - Vec3{0, 0, 21};  // the condyle sits a little inward
  double condyle = ellipsoid({dot(c, along), dot(c, out), c[2]}, {4.8, 9.5, 5.2});
  return smooth_min(plate, condyle, 2.0);
}

TissueModel::Section TissueModel::mandible_section(double s, double z) const {
  double reach = std::abs(s);
  double crest = a_.crest_at(false, s);
  // The lower border rises from -41 within 20 mm of the midline to -38 from 65 mm on.
  double base = -41 + 3.0 * clamp01((reach - 20) / 45);
  double t = clamp01((z - base) / (crest - base));
  double chin = std::exp(-(s / 14) * (s / 14));
  // The half width runs linearly from 6+1.2·chin at the base to 4.2-0.8·chin at the crest. At s=0
  // that is 7.2 down to 3.4.
  double w = (6.0 + 1.2 * chin) + ((4.2 - 0.8 * chin) - (6.0 + 1.2 * chin)) * t;
  // The alveolar bone follows the roots of the proclined front teeth; the chin comes forward.
  double lean = std::tan(15 * M_PI / 180 * std::exp(-(s / 20) * (s / 20)));
  // The centre shifts by up to tan 15° per mm of depth, capped at 24 mm, near the front, plus a
  // chin bulge of up to 3.5 mm towards the base. At s=0, z=-24 the lean term is about -6.4.
  double centre = -lean * std::min(-z, 24.0) + 3.5 * chin * (1 - t) * (1 - t);
  return {centre, w, base, crest};
}

double TissueModel::mandible(const Vec3& p, const ArchCurve::Place& lower) const {
  double reach = std::abs(lower.s), z = p[2];
  const auto [centre, w, base, crest] = mandible_section(lower.s, z);
  double body = rounded_rect(lower.u - centre, z - (crest + base) / 2, w, (crest - base) / 2, 2.5);
  // The body is cut off 22 mm past ramus_start along the arch, then joined smoothly with both
  // rami.
  body = smooth_max(body, reach - (a_.ramus_start + 22), 2.0);
  double jaw = smooth_min(body, ramus(p, -1), 3.0);
  return smooth_min(jaw, ramus(p, 1), 3.0);
}

TissueModel::Section TissueModel::ridge_section(double s, double z) const {
  double crest = a_.crest_at(true, s), top = 36;
  double t = clamp01((z - crest) / 14);
  // The ridge widens from 4.3 mm at the crest to 8.0 mm at 14 mm above it.
  double w = 4.3 + 3.7 * t;
  double lean = std::tan(21 * M_PI / 180 * std::exp(-(s / 20) * (s / 20)));
  double centre = -lean * std::clamp(z, 0.0, 26.0);
  return {centre, w, crest, top};
}

double TissueModel::maxilla(const Vec3& p, const ArchCurve::Place& upper) const {
  double s = upper.s, z = p[2];
  const auto [centre, w, crest, top] = ridge_section(s, z);
  double ridge = rounded_rect(upper.u - centre, z - (crest + top) / 2, w, (top - crest) / 2, 2.5);
  ridge = smooth_max(ridge, std::abs(s) - (a_.dentition_end + 10), 2.0);
  double inside = -upper.u;
  // The palatal vault rises from 12 to 21 as the point moves 4 to 16 mm inward of the curve.
  double vault = 12 + 9 * clamp01((inside - 4) / 12);
  // The palate is a 4.5 mm slab over the vault, only inward of u=-3 and ahead of palate_end_.
  double palate = std::max({vault - z, z - (vault + 4.5), upper.u + 3, p[1] - palate_end_});
  // The block is solid bone above z=24, out to u=7.5, and back to 4 mm behind the palate.
  double block = std::max({upper.u - 7.5, 24 - z, z - 80, p[1] - (palate_end_ + 4)});
  double bone = std::min(smooth_min(ridge, palate, 2.0), block);
  // Taking the max with the negated cavities hollows the nose and sinuses out of the bone.
  return std::max(bone, -cavities(p));
}

// The nasal cavity and maxillary sinuses, hollowed out of the upper jaw (negative inside).
double TissueModel::cavities(const Vec3& p) const {
  double front = a_.upper.at(0)[1] + 10;
  // Behind `front`, the y term is -1 so it does not bound the box; the box runs back to 25 mm
  // behind the palate.
  double nose = std::max({std::abs(p[0]) - 11.5, 26.5 - p[2], p[1] < front ? front - p[1] : -1.0,
                          p[1] - (palate_end_ + 25)});
  // Points within 0.8 mm of the midline are pushed outside the nose, leaving a septum.
  if (std::abs(p[0]) < 0.8) nose = std::max(nose, 0.8 - std::abs(p[0]));  // the septum stays
  double sinus = 1e30;
  for (double side : {-1.0, 1.0})
    sinus = std::min(sinus, ellipsoid(p - Vec3{side * 27, depth_ - 12, 41}, {11, 15, 13}));
  return std::min(nose, sinus);
}

bool TissueModel::in_head(const Vec3& p) const {
  double t = clamp01((-42 - p[2]) / 20);
  // Below z=-42 the outline narrows over 20 mm and shifts back: at z=-62 and lower, the centre is
  // y=62 with semi-axes 52 and 50.
  double cy = 50 + 12 * t, ax = 68 - 16 * t, ay = 64 - 14 * t;
  double x = p[0] / ax, y = (p[1] - cy) / ay;
  return x * x + y * y <= 1;
}

bool TissueModel::in_airway(const Vec3& p) const {
  if (p[2] < -90 || p[2] > 32) return false;
  // The airway's centre moves forward 0.5 mm per mm of height above z=5.
  double cy = depth_ + 28 - std::max(0.0, p[2] - 5) * 0.5;
  double x = p[0] / 12, y = (p[1] - cy) / 6.5;
  return x * x + y * y <= 1;
}

bool TissueModel::in_mouth_air(const Vec3& p, const ArchCurve::Place& lower,
                               const ArchCurve::Place& upper) const {
  double z = p[2], reach = a_.dentition_end + 2;
  if (std::abs(lower.s) < reach && std::abs(z) < a_.bite_gap / 2 + 0.3 && std::abs(lower.u) < 5.5)
    return true;  // the bite: teeth slightly apart
  // The vestibules: thin air between the teeth and gums and the lips and cheeks.
  if (std::abs(lower.s) < reach && rounded_rect(lower.u - 5, z + 3, 2.5, 3, 1.5) < 0) return true;
  if (std::abs(upper.s) < reach && rounded_rect(upper.u - 5, z - 3, 2.5, 3, 1.5) < 0) return true;
  if (upper.u < -4 && p[1] < palate_end_ - 3) {  // between the tongue and the palate
    double vault = 12 + 9 * clamp01((-upper.u - 4) / 12);
    // Once inward of the ridge and ahead of the palate, the result is the 3.5 mm layer just below
    // the vault; later tests are not reached.
    return z > vault - 3.5 && z < vault;
  }
  return false;
}

// Cervical vertebral bodies behind the airway, a 3 mm disc every 17 mm.
double TissueModel::vertebra(const Vec3& p) const {
  if (p[2] > -4 || p[2] < -120) return 1e30;
  double radial = std::hypot(p[0], p[1] - (depth_ + 46)) - 8;
  // Heights with level under 3 fall in a disc gap. For example, z=-10 gives 410 mod 17 = 2, inside
  // a gap.
  double level = std::fmod(-p[2] + 400, 17.0);
  return std::max(radial, std::max(3 - level, level - 17));
}

Tissue TissueModel::at(const Vec3& p) const {
  if (!in_head(p)) return {Material::Air, 0};
  NearestTooth tooth = nearest_tooth(p, 0);
  // Teeth are tested first, so they replace any bone or canal they overlap.
  if (tooth.distance <= 0) return tooth_tissue(*tooth.tooth, p, tooth.distance);
  double canal = canal_distance(p);
  if (canal <= a_.canal_radius) return {Material::Soft, 5};
  // A 0.5 mm cortical sheath around the canal carries the mandible label.
  if (canal <= a_.canal_radius + 0.5) return {Material::Cortical, 2};
  ArchCurve::Place lower = a_.lower.locate(p[0], p[1]), upper = a_.upper.locate(p[0], p[1]);
  double jaw[2] = {mandible(p, lower), maxilla(p, upper)};
  // The mandible (k=0, label 2) wins over the maxilla (k=1, label 1) where both are inside.
  for (int k = 0; k < 2; ++k) {
    if (jaw[k] > 0) continue;
    uint8_t label = k == 0 ? 2 : 1;
    // Bone within 0.25 mm of a tooth becomes a soft gap, and the next 0.45 mm becomes cortical
    // lining.
    if (tooth.distance <= 0.25) return {Material::Soft, 0};
    if (tooth.distance <= 0.7 || jaw[k] > -cortex(p[2])) return {Material::Cortical, label};
    return {Material::Cancellous, label};
  }
  double spine = vertebra(p);
  // The outer 1 mm of each vertebral body is cortical.
  if (spine <= 0) return {spine > -1.0 ? Material::Cortical : Material::Cancellous, 0};
  if (in_airway(p) || cavities(p) <= 0) return {Material::Air, 0};
  // Mouth air is allowed only more than 2.2 mm from both jaws, the same gum thickness dentition()
  // adds.
  if (jaw[0] > 2.2 && jaw[1] > 2.2 && in_mouth_air(p, lower, upper)) return {Material::Air, 0};
  return {Material::Soft, 0};
}

double TissueModel::dentition(bool upper_jaw, const Vec3& p) const {
  NearestTooth tooth = nearest_tooth(p, upper_jaw ? 1 : 2);
  double gum = upper_jaw ? maxilla(p, a_.upper.locate(p[0], p[1]))
                         : mandible(p, a_.lower.locate(p[0], p[1]));
  // The gum lies 2.2 mm outside the bone; min joins it with that jaw's teeth.
  return std::min(tooth.distance, gum - 2.2);
}

}  // namespace vt::phantom
