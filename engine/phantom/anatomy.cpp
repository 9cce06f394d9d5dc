// Drawing one patient's anatomy from the seed and options.
#include <algorithm>
#include <cmath>
#include <set>

#include "phantom/phantom.h"
#include "phantom/random.h"

namespace vt::phantom {

namespace {

// Typical sizes by tooth kind (1 central incisor … 7 second molar), in mm.
struct ToothSize {
  double crown_height, root_length, mesiodistal, buccolingual;
  int roots;
};
// Index 0 is an empty entry, so the tooth kind (the FDI unit digit 1 to 7) indexes these tables
// directly.
constexpr ToothSize kUpperSizes[8] = {{},
                                      {10.5, 13.0, 8.5, 7.0, 1},
                                      {9.0, 13.0, 6.5, 6.0, 1},
                                      {10.0, 17.0, 7.5, 8.0, 1},
                                      {8.5, 14.0, 7.0, 9.0, 2},
                                      {8.5, 14.0, 6.8, 9.0, 1},
                                      {7.5, 12.5, 10.0, 11.0, 3},
                                      {7.0, 12.0, 9.0, 10.5, 3}};
constexpr ToothSize kLowerSizes[8] = {{},
                                      {9.0, 12.5, 5.4, 6.0, 1},
                                      {9.5, 14.0, 5.9, 6.3, 1},
                                      {11.0, 16.0, 7.0, 7.5, 1},
                                      {8.5, 14.0, 7.0, 7.5, 1},
                                      {8.0, 14.5, 7.1, 8.0, 1},
                                      {7.5, 14.0, 11.0, 10.5, 2},
                                      {7.0, 13.0, 10.5, 10.0, 2}};


// The seed's missing teeth: one to three, never mirrored pairs.
std::vector<int> choose_missing(Random& random) {
  static const int candidates[] = {36, 46, 35, 45, 26, 16, 15, 25, 37, 47, 14, 24};
  int count = 1 + int(random.uniform() * 3);
  std::set<int> chosen;
  for (int tries = 0; int(chosen.size()) < count && tries < 50; ++tries) {
    int fdi = candidates[std::size_t(random.uniform() * 12)];
    // Quadrants 1 and 3 mirror to the next decade and 2 and 4 to the previous one, so 36 pairs
    // with 46. A candidate whose mirror is already chosen is skipped, repeats collapse in the set,
    // and after 50 tries fewer than count may remain.
    int mirror = (fdi / 10 == 1 || fdi / 10 == 3 ? fdi + 10 : fdi - 10);
    if (!chosen.count(mirror)) chosen.insert(fdi);
  }
  return {chosen.begin(), chosen.end()};
}

// Roots of a tooth: one along the axis, or two (mesial and distal; buccal and palatal for an
// upper first premolar) or three (two buccal and one palatal) spreading towards the apex.
std::vector<Root> make_roots(const Tooth& t, int count) {
  // The axis points from the neck towards the biting tip, since cej = tip - axis * crown_height.
  // So the trunk lies 2.5 mm rootward of the neck, and a single root starts 0.5 mm crownward of
  // it.
  double neck = std::min(t.half_mesiodistal, t.half_buccolingual);
  Vec3 apex = t.apex();
  if (count == 1) return {{t.cej + t.axis * 0.5, apex, neck * 0.8, 0.55}};
  Vec3 trunk = t.cej - t.axis * 2.5;
  std::vector<Vec3> spreads;
  // Two roots split buccal and palatal only for kind 4; other two-rooted teeth split mesial and
  // distal. Three roots sit mesiobuccal and distobuccal, with the third pushed lingually 1.2 times
  // as far.
  if (count == 2 && t.kind() == 4)
    spreads = {t.buccal, t.buccal * -1};
  else if (count == 2)
    spreads = {t.mesial, t.mesial * -1};
  else
    spreads = {t.buccal + t.mesial, t.buccal - t.mesial, t.buccal * -1.2};
  std::vector<Root> roots;
  for (const Vec3& spread : spreads) {
    // The offset is applied at 0.6 at the trunk and 1.5 at the apex, so roots diverge towards the
    // apex. With neck 3 mm the offset is 1.35 mm: 0.81 mm at the trunk and 2.03 mm at the apex.
    Vec3 offset = normalized(spread) * (neck * 0.45);
    roots.push_back({trunk + offset * 0.6, apex + offset * 1.5, neck * 0.42, 0.5});
  }
  return roots;
}

// Negative entries tip the crown the other way, as for the lower second molar.
double tilt_of(int kind, bool upper) {  // crown tipped towards the lip, degrees
  static const double upper_tilt[8] = {0, 22, 20, 14, 8, 6, 4, 2};
  static const double lower_tilt[8] = {0, 16, 14, 10, 6, 4, 0, -4};
  return upper ? upper_tilt[kind] : lower_tilt[kind];
}

// Teeth of one quadrant along the jaw's curve, each from the midline outward.
void place_quadrant(Anatomy& a, int quadrant, Random& random, const std::set<int>& missing) {
  bool upper = quadrant == 1 || quadrant == 2;
  bool right = quadrant == 1 || quadrant == 4;
  const ArchCurve& curve = upper ? a.upper : a.lower;
  const ToothSize* sizes = upper ? kUpperSizes : kLowerSizes;
  // Tooth centres advance along the curve from 0.1 mm off the midline, each by its width plus a
  // 0.15 mm gap; right quadrants use negative arc positions. A 5.4 mm lower central incisor at
  // scale 1 sits at s = -2.8 on the right, and the next tooth starts at 5.65.
  double along = 0.1;
  for (int kind = 1; kind <= 7; ++kind) {
    double scale = random.between(0.95, 1.05);
    ToothSize size = sizes[kind];
    double width = size.mesiodistal * scale;
    double s = (along + width / 2) * (right ? -1 : 1);
    along += width + 0.15;
    int fdi = quadrant * 10 + kind;
    // All random draws and the advance along the arch come before the missing check. So a missing
    // tooth leaves its gap, and the remaining teeth get the same sizes and angles whichever teeth
    // are missing.
    double tip_angle = random.between(-3, 3), lean = tilt_of(kind, upper) + random.between(-2, 2);
    if (missing.count(fdi)) continue;
    Tooth t;
    t.fdi = fdi;
    t.upper = upper;
    Vec3 toward_midline = curve.tangent(s) * (right ? 1.0 : -1.0);
    Vec3 out = curve.outward(s), vertical{0, 0, upper ? -1.0 : 1.0};
    double lean_r = lean * M_PI / 180, tip_r = tip_angle * M_PI / 180;
    // The axis leans from the vertical towards the outside of the curve by lean, and towards the
    // midline by the tip angle. Buccal is the outward direction made perpendicular to the axis,
    // and mesial is turned to face the midline.
    t.axis = normalized(vertical * std::cos(lean_r) + out * std::sin(lean_r) +
                        toward_midline * std::sin(tip_r));
    t.buccal = normalized(out - t.axis * dot(out, t.axis));
    t.mesial = normalized(cross(t.axis, t.buccal));
    if (dot(t.mesial, toward_midline) < 0) t.mesial = t.mesial * -1;
    t.crown_height = size.crown_height * random.between(0.95, 1.05);
    t.root_length = size.root_length * random.between(0.92, 1.08);
    t.half_mesiodistal = width / 2;
    t.half_buccolingual = size.buccolingual * scale / 2;
    // The crown tip lies on the curve, shifted by half the bite gap: up for upper teeth, down for
    // lower. The neck is one crown height back along the axis.
    Vec3 tip = curve.at(s) + Vec3{0, 0, upper ? a.bite_gap / 2 : -a.bite_gap / 2};
    t.cej = tip - t.axis * t.crown_height;
    t.roots = make_roots(t, size.roots);
    t.metal = fdi == a.options.metal_crown;
    a.teeth.push_back(t);
  }
  // Only lower quadrants set dentition_end, to the largest arch distance covered in quadrants 3
  // and 4, gaps of missing teeth included.
  if (!upper) a.dentition_end = std::max(a.dentition_end, along);
}

// Alveolar crest along a jaw: just below the necks of the teeth, sunk and narrowed where a
// tooth is missing (a healed extraction site).
std::vector<double> crest_profile(const Anatomy& a, bool upper) {
  // Samples run from -kArcReach to kArcReach every kCrestStep, matching the lookup in crest_at.
  std::size_t n = std::size_t(2 * kArcReach / kCrestStep) + 1;
  double sign = upper ? 1 : -1;
  std::vector<double> crest(n);
  const ArchCurve& curve = upper ? a.upper : a.lower;
  for (std::size_t i = 0; i < n; ++i) {
    double s = -kArcReach + kCrestStep * double(i);
    // Without a nearby tooth, the crest stays 11.5 mm beyond half the bite gap: upward for the
    // upper jaw, downward for the lower.
    double neck = sign * (a.bite_gap / 2 + 11.5);  // a healed ridge
    Vec3 mid = curve.at(s);
    for (const Tooth& t : a.teeth) {
      if (t.upper != upper) continue;
      // Only the horizontal distance to a tooth's neck counts. Within half its width plus 1.5 mm,
      // the crest is pulled towards a socket 1.6 mm rootward of the neck: fully at distance 0, and
      // by 0.75 at half the reach.
      double d = length(Vec3{t.cej[0] - mid[0], t.cej[1] - mid[1], 0});
      double reach = t.half_mesiodistal + 1.5;
      if (d > reach) continue;
      double blend = 1 - (d / reach) * (d / reach);
      double socket = t.cej[2] + sign * 1.6;
      // min for the upper jaw and max for the lower keep only pulls that bring the crest nearer
      // the bite. Each tooth blends from the level left by earlier ones, so a missing tooth leaves
      // the healed ridge.
      neck = upper ? std::min(neck, neck + (socket - neck) * blend)
                   : std::max(neck, neck + (socket - neck) * blend);
    }
    crest[i] = neck;
  }
  return crest;
}

// A smooth line through control points (Catmull-Rom), sampled about every 0.5 mm.
std::vector<Vec3> spline_through(const std::vector<Vec3>& control) {
  std::vector<Vec3> out;
  for (std::size_t i = 0; i + 1 < control.size(); ++i) {
    Vec3 p0 = control[i ? i - 1 : 0], p1 = control[i], p2 = control[i + 1];
    Vec3 p3 = control[std::min(i + 2, control.size() - 1)];
    // Catmull-Rom segments repeat the end control points as their own neighbours. Each segment
    // gets max(2, length / 0.5) samples with t below 1, so a 3 mm segment gives 6 samples and
    // joins are not doubled.
    int steps = std::max(2, int(length(p2 - p1) / 0.5));
    for (int k = 0; k < steps; ++k) {
      double t = double(k) / steps, t2 = t * t, t3 = t2 * t;
      out.push_back((p1 * 2 + (p2 - p0) * t + (p0 * 2 - p1 * 5 + p2 * 4 - p3) * t2 +
                     (p1 * 3 - p0 - p2 * 3 + p3) * t3) * 0.5);
    }
  }
  // No segment emits its own end, so the last control point is added once here.
  out.push_back(control.back());
  return out;
}

// A mandibular canal: from the foramen on the inner face of the ramus, down and forward
// under the apices of the molars and premolars, out through the mental foramen.
Canal make_canal(const Anatomy& a, bool right, Random& random) {
  // side -1 for the right matches the negative arc positions of right quadrants. point places a
  // control point at arc distance s on that side, u mm along the outward normal, at height z.
  double side = right ? -1 : 1;
  const ArchCurve& c = a.lower;
  auto point = [&](double s, double u, double z) {
    return c.at(side * s) + c.outward(side * s) * u + Vec3{0, 0, z};
  };
  double base = -41, deep = -27 + random.between(-1.5, 1.5);
  double mental = a.dentition_end - 25;  // between the premolars
  Anatomy::RamusFrame ramus = a.ramus_frame(side);
  Vec3 inner = ramus.out * -1.1;  // on the inner half of the ramus plate
  // The first two control points lie on the inner side of the ramus frame. The rest follow the
  // lower arch forwards, ending 5.5 mm outward of the curve.
  std::vector<Vec3> control = {
      ramus.origin + ramus.along * 17 + inner + Vec3{0, 0, 1},
      ramus.origin + ramus.along * 10 + inner + Vec3{0, 0, -13},
      point(a.ramus_start - 2, -0.8, deep + 4),
      point(a.dentition_end - 10, -0.5, deep),
      point(a.dentition_end - 20, 0.0, deep + 1),
      point(mental + 3, 0.6, std::max(deep + 2, base + 16)),
      point(mental, 2.2, base + 19),
      point(mental - 1, 5.5, base + 20.5),
  };
  return {spline_through(control)};
}

Rigid head_pose(Random& random) {
  double yaw = random.between(-8, 8), tilt = random.between(-12, 12), roll = random.between(-5, 5);
  Rigid centre;
  centre.shift = {0, -30, 4};  // the middle of the jaws comes to the middle of the field
  Rigid turn = rotation(0, tilt).then(rotation(1, roll)).then(rotation(2, yaw));
  Rigid place;
  place.shift = {random.between(-8, 8), random.between(-8, 8), random.between(-6, 6)};
  return centre.then(turn).then(place);
}

// Where an intra-oral scanner put its own origin and axes for one jaw: near the teeth, turned
// about the vertical, looking at the biting surfaces.
Rigid scan_pose(const Anatomy& a, bool upper, Random& random) {
  // The pose is a random turn about axis 2, flipped about axis 0 for the upper jaw, then shifted
  // and composed with to_patient. So it needs the head pose set first.
  Rigid local = rotation(2, random.between(-180, 180));
  if (upper) local = local.then(rotation(0, 180));
  Rigid place;
  place.shift = Vec3{random.between(-5, 5), 22 + random.between(-5, 5), upper ? 5.0 : -5.0};
  return local.then(place).then(a.to_patient);
}

}  // namespace

// Linear interpolation: f is clamped to the sampled range, and i is kept below the last index so i
// + 1 exists. An s beyond either end returns the end value, and f = 2.5 averages crest[2] and
// crest[3].
double Anatomy::crest_at(bool upper_jaw, double s) const {
  const auto& crest = upper_jaw ? upper_crest : lower_crest;
  double f = std::clamp((s + kArcReach) / kCrestStep, 0.0, double(crest.size() - 1));
  std::size_t i = std::min(std::size_t(f), crest.size() - 2);
  return crest[i] + (crest[i + 1] - crest[i]) * (f - double(i));
}

// The lower reach is dentition_end. The upper reach is the farthest upper tip's arch position plus
// half its width, or dentition_end + 2 when there are no upper teeth.
double Anatomy::dentition_reach(bool upper_jaw) const {
  if (!upper_jaw) return dentition_end;
  double end = 0;
  for (const Tooth& t : teeth)
    if (t.upper) {
      Vec3 tip = t.tip();
      end = std::max(end, std::abs(upper.locate(tip[0], tip[1]).s) + t.half_mesiodistal);
    }
  return end > 0 ? end : dentition_end + 2;
}

// The origin sits 2.5 mm outward of the lower curve at ramus_start on the given side; along is the
// tangent signed by side.
Anatomy::RamusFrame Anatomy::ramus_frame(double side) const {
  double s = side * ramus_start;
  Vec3 out = lower.outward(s);
  return {lower.at(s) + out * 2.5, lower.tangent(s) * side, out};
}

// Returns an empty string when all checks pass, otherwise the first failing rule's message. The
// negated range tests also reject NaN.
std::string check_options(const Options& o) {
  if (!(o.voxel >= 0.1 && o.voxel <= 1.0)) return "the voxel size must be 0.1 to 1 mm";
  if (!(o.fov_diameter >= 40 && o.fov_diameter <= 200)) return "the field of view must be 40 to 200 mm wide";
  if (!(o.fov_height >= 20 && o.fov_height <= 200)) return "the field of view must be 20 to 200 mm high";
  if (!(o.noise >= 0 && o.noise <= 500)) return "the noise must be 0 to 500 HU";
  auto valid_fdi = [](int fdi) { return fdi / 10 >= 1 && fdi / 10 <= 4 && fdi % 10 >= 1 && fdi % 10 <= 7; };
  if (o.missing)
    for (int fdi : *o.missing)
      if (!valid_fdi(fdi)) return "missing teeth take FDI numbers 11-17, 21-27, 31-37, 41-47";
  // A 120 x 70 mm field at 0.5 mm gives 240 * 240 * 140, about 8.1e6 voxels. 200 x 200 mm at 0.1
  // mm gives 8e9 and is refused.
  double across = o.fov_diameter / o.voxel, up = o.fov_height / o.voxel;
  if (across * across * up > 4e8) return "the grid would be too large; choose larger voxels or a smaller field of view";
  if (o.metal_crown != 0 && !valid_fdi(o.metal_crown)) return "the metal crown takes an FDI number";
  if (o.metal_crown != 0 && o.missing &&
      std::count(o.missing->begin(), o.missing->end(), o.metal_crown))
    return "a missing tooth cannot carry the metal crown";
  return {};
}

// The seed fixes every draw in this order, so the same options give the same anatomy. Giving
// missing skips choose_missing's draws and shifts all later ones.
Anatomy make_anatomy(const Options& options) {
  Random random(options.seed);
  Anatomy a;
  a.options = options;
  double width = random.between(0.93, 1.08), power = random.between(1.8, 2.6);
  double depth = random.between(30, 36);
  a.lower = ArchCurve(25 * width, depth, power, 35, 0, kArcReach);
  a.upper = ArchCurve(27.5 * width, depth + 1.0, power, 16, -2.5, kArcReach);
  a.bite_gap = random.between(0.6, 1.6);
  a.to_patient = head_pose(random);
  auto missing = options.missing ? *options.missing : choose_missing(random);
  // The metal-crowned tooth is removed from the missing list; the set then sorts the list and
  // removes duplicates.
  if (options.metal_crown) std::erase(missing, options.metal_crown);
  std::set<int> missing_set(missing.begin(), missing.end());
  a.missing.assign(missing_set.begin(), missing_set.end());
  for (int quadrant : {1, 2, 3, 4}) place_quadrant(a, quadrant, random, missing_set);
  if (a.dentition_end == 0) a.dentition_end = 54;
  // Crests need placed teeth, the canals need dentition_end and ramus_start, and the scan poses
  // need to_patient; this fixes the order.
  a.ramus_start = a.dentition_end + 3;
  a.lower_crest = crest_profile(a, false);
  a.upper_crest = crest_profile(a, true);
  a.canal_radius = random.between(1.25, 1.5);
  a.right_canal = make_canal(a, true, random);
  a.left_canal = make_canal(a, false, random);
  a.upper_scan_pose = scan_pose(a, true, random);
  a.lower_scan_pose = scan_pose(a, false, random);
  return a;
}

}  // namespace vt::phantom
