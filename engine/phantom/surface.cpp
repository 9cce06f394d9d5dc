// The intra-oral scans: the surface of a jaw's teeth and gums where a scanner sees it,
// meshed by marching tetrahedra, written as binary STL.
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "base/pool.h"
#include "phantom/phantom.h"
#include "phantom/tissue.h"

namespace vt::phantom {

namespace {

constexpr double kStep = 0.4;  // mm between field samples

// A scalar field sampled on a regular grid of kStep spacing, x fastest. Negative values count as
// inside the teeth and gums.
struct Field {
  Vec3 origin;
  int nx, ny, nz;
  std::vector<float> values;
  std::size_t index(int x, int y, int z) const { return (std::size_t(z) * ny + y) * nx + x; }
  Vec3 position(int x, int y, int z) const { return origin + Vec3{x * kStep, y * kStep, z * kStep}; }
};

// The jaw's teeth-and-gums field over the region around its dentition.
Field sample_field(const Anatomy& a, const TissueModel& model, bool upper) {
  Field f;
  // The box spans 90 mm in x from -45, runs in y from -12 to 8 mm past dentition_end, and covers
  // 17 mm in z. It starts at -1 for the upper jaw and at -16 for the lower.
  double reach = a.dentition_end + 8;
  f.origin = {-45, -12, upper ? -1.0 : -16.0};
  // 90 / 0.4 gives 225 intervals, so 226 samples. nz is int(42.5) + 1 = 43 samples, covering 16.8
  // mm.
  f.nx = int(90 / kStep) + 1;
  f.ny = int((reach + 12) / kStep) + 1;
  f.nz = int(17 / kStep) + 1;
  f.values.resize(std::size_t(f.nx) * f.ny * f.nz);
  // Each slice is filled independently, and its writes touch only that slice.
  parallel_for(f.nz, 1, [&](std::size_t begin, std::size_t end) {
    for (int z = int(begin); z < int(end); ++z)
      for (int y = 0; y < f.ny; ++y)
        for (int x = 0; x < f.nx; ++x)
          f.values[f.index(x, y, z)] = float(model.dentition(upper, f.position(x, y, z)));
  });
  return f;
}

// Whether a surface point lies where the scanner reaches: the crowns and the gums beside them.
bool scanned(const Anatomy& a, const Vec3& p, bool upper) {
  const ArchCurve& curve = upper ? a.upper : a.lower;
  ArchCurve::Place place = curve.locate(p[0], p[1]);
  // Depth is measured toward the jaw: up for the upper, down for the lower.
  double depth = upper ? p[2] : -p[2];
  // Near the teeth means |s| below dentition_end + 4 and |u| below 11.
  bool beside_teeth = std::abs(place.s) < a.dentition_end + 4 && std::abs(place.u) < 11;
  // Upper jaw only: u below -4 and y below the arch's y at dentition_end.
  bool palate = upper && place.u < -4 && p[1] < a.upper.at(a.dentition_end)[1];
  // Either region also needs a depth below 15.5.
  return depth < 15.5 && (beside_teeth || palate);
}

// Marching tetrahedra: each cube of eight samples is split into six tetrahedra, and each
// tetrahedron the surface crosses yields one or two triangles. A vertex on an edge shared by
// several tetrahedra is made only once.
class Mesher {
 public:
  // The mesher holds a reference, so the field must outlive it.
  Mesher(const Field& f) : f_(f) {}

  void cube(int x, int y, int z) {
    static const int corner[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                     {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    // All six tetrahedra share the diagonal from corner 0 to corner 6. Every cube uses the same
    // split, so neighbouring cubes divide their common face along the same diagonal.
    static const int tets[6][4] = {{0, 5, 1, 6}, {0, 1, 2, 6}, {0, 2, 3, 6},
                                   {0, 3, 7, 6}, {0, 7, 4, 6}, {0, 4, 5, 6}};
    std::size_t ids[8];
    int inside = 0;
    for (int c = 0; c < 8; ++c) {
      ids[c] = f_.index(x + corner[c][0], y + corner[c][1], z + corner[c][2]);
      // A sample of exactly 0 counts as outside.
      inside += f_.values[ids[c]] < 0;
    }
    // Cubes lying wholly on one side produce nothing.
    if (inside == 0 || inside == 8) return;
    for (const auto& tet : tets) {
      std::size_t v[4] = {ids[tet[0]], ids[tet[1]], ids[tet[2]], ids[tet[3]]};
      tetrahedron(v);
    }
  }

  Mesh mesh;

 private:
  Vec3 grid_point(std::size_t id) const {
    // This is the inverse of Field::index.
    int x = int(id % f_.nx), y = int((id / f_.nx) % f_.ny), z = int(id / (std::size_t(f_.nx) * f_.ny));
    return f_.position(x, y, z);
  }

  uint32_t edge_vertex(std::size_t a, std::size_t b) {
    if (a > b) std::swap(a, b);
    // The smaller id goes in the high 32 bits and the larger in the low, so the same edge gives
    // the same key from any tetrahedron or cube.
    uint64_t key = uint64_t(a) * 0x100000000ull + b;
    auto found = vertices_.find(key);
    if (found != vertices_.end()) return found->second;
    // This is the linear zero crossing. The endpoints lie on opposite sides, so va − vb is never
    // 0. For example, va = -0.1 and vb = 0.3 give t = 0.25, which is 0.1 mm from a.
    double va = f_.values[a], vb = f_.values[b], t = va / (va - vb);
    Vec3 p = grid_point(a) + (grid_point(b) - grid_point(a)) * t;
    // A new vertex's id is the vertex count before it is appended.
    uint32_t id = uint32_t(mesh.positions.size() / 3);
    for (int i = 0; i < 3; ++i) mesh.positions.push_back(float(p[i]));
    vertices_.emplace(key, id);
    return id;
  }

  void triangle(uint32_t a, uint32_t b, uint32_t c, const Vec3& outward) {
    auto at = [&](uint32_t i) {
      return Vec3{mesh.positions[3 * i], mesh.positions[3 * i + 1], mesh.positions[3 * i + 2]};
    };
    Vec3 n = cross(at(b) - at(a), at(c) - at(a));
    // The winding is flipped when the face normal points against outward, so every triangle faces
    // from negative toward non-negative field.
    if (dot(n, outward) < 0) std::swap(b, c);
    mesh.indices.insert(mesh.indices.end(), {a, b, c});
  }

  void tetrahedron(const std::size_t (&v)[4]) {
    std::vector<std::size_t> in, out;
    for (std::size_t id : v) (f_.values[id] < 0 ? in : out).push_back(id);
    if (in.empty() || out.empty()) return;
    Vec3 mean_in{0, 0, 0}, mean_out{0, 0, 0};
    for (std::size_t id : in) mean_in = mean_in + grid_point(id) * (1.0 / in.size());
    for (std::size_t id : out) mean_out = mean_out + grid_point(id) * (1.0 / out.size());
    // Points from the mean of the inside corners toward the mean of the outside corners.
    Vec3 outward = mean_out - mean_in;
    // When one corner is alone on its side, a single triangle crosses its three edges.
    if (in.size() == 1 || out.size() == 1) {
      const auto& lone = in.size() == 1 ? in : out;
      const auto& rest = in.size() == 1 ? out : in;
      triangle(edge_vertex(lone[0], rest[0]), edge_vertex(lone[0], rest[1]),
               edge_vertex(lone[0], rest[2]), outward);
      return;
    }
    // With two corners on each side, the crossed edges in0–out0, in0–out1, in1–out1 and in1–out0
    // go round a quadrilateral. It is split along a–c into two triangles.
    uint32_t a = edge_vertex(in[0], out[0]), b = edge_vertex(in[0], out[1]);
    uint32_t c = edge_vertex(in[1], out[1]), d = edge_vertex(in[1], out[0]);
    triangle(a, b, c, outward);
    triangle(a, c, d, outward);
  }

  const Field& f_;
  // Maps an edge key to its vertex id, kept for the whole mesh.
  std::unordered_map<uint64_t, uint32_t> vertices_;
};

// Keeps the triangles the scanner saw and drops vertices no triangle uses.
Mesh keep_scanned(const Mesh& full, const Anatomy& a, bool upper) {
  Mesh out;
  // -1 marks a vertex not yet copied.
  std::vector<int64_t> remap(full.vertex_count(), -1);
  for (std::size_t t = 0; t < full.triangle_count(); ++t) {
    Vec3 centre{0, 0, 0};
    for (int k = 0; k < 3; ++k) {
      uint32_t i = full.indices[3 * t + k];
      centre = centre + Vec3{full.positions[3 * i], full.positions[3 * i + 1], full.positions[3 * i + 2]} * (1.0 / 3);
    }
    // A triangle is kept or dropped by its centroid alone.
    if (!scanned(a, centre, upper)) continue;
    for (int k = 0; k < 3; ++k) {
      uint32_t i = full.indices[3 * t + k];
      if (remap[i] < 0) {
        // Vertices are copied on first use, so the output keeps them in order of first use;
        // normals are not carried over.
        remap[i] = int64_t(out.positions.size() / 3);
        out.positions.insert(out.positions.end(), full.positions.begin() + 3 * i, full.positions.begin() + 3 * i + 3);
      }
      out.indices.push_back(uint32_t(remap[i]));
    }
  }
  return out;
}

}  // namespace

Mesh dentition_scan(const Anatomy& a, bool upper) {
  TissueModel model(a);
  Field field = sample_field(a, model, upper);
  Mesher mesher(field);
  // Each loop stops one short because a cube reads samples at x + 1, y + 1 and z + 1.
  for (int z = 0; z + 1 < field.nz; ++z)
    for (int y = 0; y + 1 < field.ny; ++y)
      for (int x = 0; x + 1 < field.nx; ++x) mesher.cube(x, y, z);
  Mesh mesh = keep_scanned(mesher.mesh, a, upper);
  Rigid pose = upper ? a.upper_scan_pose : a.lower_scan_pose;
  for (std::size_t i = 0; i < mesh.vertex_count(); ++i) {
    Vec3 p{mesh.positions[3 * i], mesh.positions[3 * i + 1], mesh.positions[3 * i + 2]};
    // to_patient carries the point from the model's frame into the CT grid, and undoing the pose
    // then carries it into the scan's own frame.
    Vec3 q = pose.unapply(a.to_patient.apply(p));
    for (int k = 0; k < 3; ++k) mesh.positions[3 * i + k] = float(q[k]);
  }
  // One zero for each coordinate.
  mesh.normals.assign(mesh.positions.size(), 0.0f);
  return mesh;
}

std::vector<uint8_t> binary_stl(const Mesh& mesh, const std::string& title) {
  // An 80-byte header, then a 4-byte triangle count. The title is cut at 80 bytes and the rest of
  // the header is left zero.
  std::vector<uint8_t> out(84, 0);
  std::memcpy(out.data(), title.data(), std::min<std::size_t>(title.size(), 80));
  uint32_t count = uint32_t(mesh.triangle_count());
  // memcpy writes the count in the host's byte order.
  std::memcpy(out.data() + 80, &count, 4);
  // Each triangle takes 50 bytes: a normal and three vertices as twelve 4-byte floats, plus a
  // 2-byte attribute field.
  out.reserve(84 + 50 * std::size_t(count));
  auto put = [&](float value) {
    uint8_t b[4];
    std::memcpy(b, &value, 4);
    out.insert(out.end(), b, b + 4);
  };
  for (std::size_t t = 0; t < count; ++t) {
    Vec3 p[3];
    for (int k = 0; k < 3; ++k) {
      uint32_t i = mesh.indices[3 * t + k];
      p[k] = {mesh.positions[3 * i], mesh.positions[3 * i + 1], mesh.positions[3 * i + 2]};
    }
    // The facet normal comes from the winding, not from mesh.normals.
    Vec3 n = normalized(cross(p[1] - p[0], p[2] - p[0]));
    for (double c : n) put(float(c));
    for (const Vec3& q : p)
      for (double c : q) put(float(c));
    // The zero 2-byte attribute field.
    out.push_back(0);
    out.push_back(0);
  }
  return out;
}

}  // namespace vt::phantom
