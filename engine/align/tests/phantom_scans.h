// Synthetic cases for the registration tests and benchmarks: a phantom CBCT installed as the
// engine's volume with its two intra-oral scans read as the page reads them (binary STL through
// vt_add_mesh), and the errors of a found pose against the phantom's truth.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "mesh/mesh_file.h"
#include "phantom/phantom.h"
#include "register/register.h"
#include "resample/vec3_math.h"
#include "wasm/abi.h"
#include "wasm/mesh_exports.h"
#include "wasm/state.h"

namespace vt::testing {

struct PhantomCase {
  phantom::Anatomy anatomy;
  Volume ct;
  Rigid upper_truth, lower_truth;  // scan coordinates to patient mm
};

inline Rigid rigid_of(const phantom::Rigid& pose) { return {pose.rows, pose.shift}; }

inline PhantomCase phantom_case(const phantom::Options& options) {
  PhantomCase c{phantom::make_anatomy(options), {}, {}, {}};
  c.ct = phantom::render(c.anatomy).ct;
  c.upper_truth = rigid_of(c.anatomy.upper_scan_pose);
  c.lower_truth = rigid_of(c.anatomy.lower_scan_pose);
  return c;
}

// Adds a mesh file to the engine's objects; its id.
inline int32_t add_mesh(const std::vector<uint8_t>& bytes) {
  auto* block = static_cast<uint8_t*>(vt_alloc(uint32_t(bytes.size())));
  std::memcpy(block, bytes.data(), bytes.size());
  const int32_t id = vt_add_mesh(block, uint32_t(bytes.size()));
  vt_free(block, uint32_t(bytes.size()));
  return id;
}

// Resets the engine, installs the CT and adds the upper scan (id 0) and the lower (id 1).
inline void install(const PhantomCase& c) {
  vt_reset();
  state().volume = c.ct;
  add_mesh(phantom::binary_stl(phantom::dentition_scan(c.anatomy, true), "upper"));
  add_mesh(phantom::binary_stl(phantom::dentition_scan(c.anatomy, false), "lower"));
}

// Mean distance between where the two poses put the mesh's vertices, mm.
inline double vertex_error(const Mesh& mesh, const Rigid& found, const Rigid& truth) {
  double sum = 0;
  for (std::size_t i = 0; i < mesh.vertex_count(); ++i) {
    const Vec3 p{mesh.positions[3 * i], mesh.positions[3 * i + 1], mesh.positions[3 * i + 2]};
    const Vec3 d = vec3::sub(found.apply(p), truth.apply(p));
    sum += std::sqrt(vec3::dot(d, d));
  }
  return sum / double(std::max<std::size_t>(mesh.vertex_count(), 1));
}

// The angle of the turn between two rotations, degrees.
inline double angle_error(const Rigid& found, const Rigid& truth) {
  double trace = 0;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) trace += found.rotation[r][c] * truth.rotation[r][c];
  return std::acos(std::clamp((trace - 1) / 2, -1.0, 1.0)) * 180 / M_PI;
}

// A pose moved by `shift` mm and turned by `degrees` about `axis` through the scan's centroid.
inline Rigid perturbed(const Rigid& pose, const Mesh& mesh, const Vec3& shift, double degrees, const Vec3& axis) {
  Vec3 centre{0, 0, 0};
  for (std::size_t i = 0; i < mesh.vertex_count(); ++i)
    centre = vec3::add(centre, {mesh.positions[3 * i], mesh.positions[3 * i + 1], mesh.positions[3 * i + 2]});
  centre = vec3::scale(centre, 1.0 / double(std::max<std::size_t>(mesh.vertex_count(), 1)));
  Rigid out = pose.turned(axis_rotation(vec3::normalised(axis), degrees * M_PI / 180), pose.apply(centre));
  out.translation = vec3::add(out.translation, shift);
  return out;
}

}  // namespace vt::testing
