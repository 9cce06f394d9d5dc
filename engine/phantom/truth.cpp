// The phantom's ground truth as JSON, in patient millimetres (LPS).
#include <algorithm>
#include <string>

#include "base/json.h"
#include "phantom/phantom.h"
#include "phantom/tissue.h"

namespace vt::phantom {

namespace {

// Items already in JSON, as one array.
std::string array_of(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    out += items[i];
  }
  return out + "]";
}

std::string point(const Vec3& p) { return array_of({json_num(p[0]), json_num(p[1]), json_num(p[2])}); }

std::string points(const std::vector<Vec3>& list) {
  std::vector<std::string> items;
  for (const Vec3& p : list) items.push_back(point(p));
  return array_of(items);
}

// The middle of a dentition on the bite plane, from the patient's right to left.
std::vector<Vec3> arch_points(const Anatomy& a, const ArchCurve& curve, double end) {
  std::vector<Vec3> out;
  const int count = 21;
  for (int i = 0; i < count; ++i) {
    double s = -end + 2 * end * i / (count - 1);
    out.push_back(a.to_patient.apply(curve.at(s)));
  }
  return out;
}

// Where a crown bulges most: on its axis, 0.4 of the crown height above the neck.
Vec3 bulge_of(const Tooth& t) { return t.cej + t.axis * (0.4 * t.crown_height); }

// The crown's width across the arch through its bulge: from the axis to its surface towards the cheek
// and towards the tongue, each found by bisection on the tooth's own surface.
double buccolingual_width(const TissueModel& model, const Tooth& t) {
  double width = 0;
  for (double side : {1.0, -1.0}) {
    double inside = 0, outside = 2 * t.half_buccolingual + 2;
    for (int i = 0; i < 60; ++i) {
      double middle = 0.5 * (inside + outside);
      (model.tooth_distance(t, bulge_of(t) + t.buccal * (side * middle)) <= 0 ? inside : outside) = middle;
    }
    width += 0.5 * (inside + outside);
  }
  return width;
}

std::string tooth_entry(const Anatomy& a, const TissueModel& model, const Tooth& t) {
  JsonObject o;
  o.num("fdi", t.fdi);
  o.raw("crown", point(a.to_patient.apply(t.tip())));
  o.raw("apex", point(a.to_patient.apply(t.apex())));
  o.raw("axis", point(a.to_patient.rotate(t.axis)));
  o.raw("bulge", point(a.to_patient.apply(bulge_of(t))));
  o.raw("buccal", point(a.to_patient.rotate(t.buccal)));
  o.num("buccolingual", buccolingual_width(model, t));
  return o.finish();
}

std::string pose_matrix(const Rigid& pose) {  // column-major 4 x 4
  std::vector<std::string> items;
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      items.push_back(json_num(r == 3 ? (c == 3 ? 1 : 0) : (c == 3 ? pose.shift[r] : pose.rows[r][c])));
  return array_of(items);
}

std::string patient_line(const Anatomy& a, const Canal& canal) {
  std::vector<Vec3> line;
  for (const Vec3& p : canal.points) line.push_back(a.to_patient.apply(p));
  return points(line);
}

}  // namespace

std::string truth_json(const Anatomy& a, const Volume& ct) {
  JsonObject arches, bone, plane, canals, poses, root;
  arches.raw("mandible", points(arch_points(a, a.lower, a.dentition_reach(false))));
  arches.raw("maxilla", points(arch_points(a, a.upper, a.dentition_reach(true))));
  const auto [lower_bone, upper_bone] = bone_arches(a, ct);
  bone.raw("mandible", points(lower_bone));
  bone.raw("maxilla", points(upper_bone));
  double middle = 0.5 * (a.lower.at(0)[1] + a.lower.at(a.dentition_end)[1]);
  plane.raw("point", point(a.to_patient.apply({0, middle, 0})));
  plane.raw("normal", point(a.to_patient.rotate({0, 0, 1})));
  std::vector<const Tooth*> teeth;
  for (const Tooth& t : a.teeth) teeth.push_back(&t);
  std::sort(teeth.begin(), teeth.end(), [](const Tooth* x, const Tooth* y) { return x->fdi < y->fdi; });
  std::vector<std::string> tooth_list, missing;
  const TissueModel model(a);
  for (const Tooth* t : teeth) tooth_list.push_back(tooth_entry(a, model, *t));
  for (int fdi : a.missing) missing.push_back(json_num(fdi));
  canals.raw("right", patient_line(a, a.right_canal));
  canals.raw("left", patient_line(a, a.left_canal));
  canals.num("radius", a.canal_radius);
  poses.raw("upper", pose_matrix(a.upper_scan_pose));
  poses.raw("lower", pose_matrix(a.lower_scan_pose));
  root.raw("dims", array_of({json_num(ct.dims[0]), json_num(ct.dims[1]), json_num(ct.dims[2])}));
  root.raw("arches", arches.finish());
  root.raw("boneArches", bone.finish());
  root.raw("bitePlane", plane.finish());
  root.raw("teeth", array_of(tooth_list));
  root.raw("missing", array_of(missing));
  root.raw("canals", canals.finish());
  root.raw("scanPoses", poses.finish());
  return root.finish();
}

}  // namespace vt::phantom
