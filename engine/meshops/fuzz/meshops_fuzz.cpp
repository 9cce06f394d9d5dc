// Fuzz target: the surface operations on any mesh. Meshes the reader accepts (up to 5000
// triangles) are used as they are (the test meshes are the seeds); other bytes become a small
// random mesh (vertices on a coarse grid, so that coincident vertices, repeated corners, fins and
// crossings are common). Every operation must answer indices in range and finite positions,
// without a crash or a hang.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

#include "mesh/mesh_file.h"
#include "meshops/meshops.h"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

void check_work(const vt::Work& work) {
  for (const vt::Vec3& p : work.positions) check(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]));
  for (const vt::Triangle& t : work.triangles)
    for (uint32_t v : t) check(v < work.vertex_count());
  check(work.colours.empty() || work.colours.size() == work.vertex_count());
}

// Up to 64 vertices on a 4 x 4 x 4 grid and up to 128 triangles, from the bytes in turn.
vt::Work random_work(std::span<const uint8_t> bytes) {
  vt::Work work;
  std::size_t at = 0;
  auto next = [&]() -> uint8_t { return at < bytes.size() ? bytes[at++] : 0; };
  const std::size_t vertices = 3 + next() % 62;
  for (std::size_t v = 0; v < vertices; ++v) {
    const uint8_t packed = next();
    work.positions.push_back({double(packed & 3), double(packed >> 2 & 3), double(packed >> 4 & 3) + (packed >> 6) * 0.25});
  }
  while (at + 3 <= bytes.size() && work.triangles.size() < 128)
    work.triangles.push_back({uint32_t(next() % vertices), uint32_t(next() % vertices), uint32_t(next() % vertices)});
  return work;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  if (size > 1000000) return 0;  // the largest seeds: reading alone would take the run's time
  auto read = vt::read_mesh(bytes);
  const vt::Work work = read && read->triangle_count() <= 5000 ? vt::Work::of(*read) : random_work(bytes);
  const unsigned choice = size > 0 ? data[size - 1] : 0;
  check_work(vt::remove_isolated(work, 25));
  check_work(vt::simplify(work, double(choice % 101)));
  check_work(vt::remesh(work, choice & 1));
  check_work(vt::repair(work, choice % 64));
  const auto loops = vt::loops_of(work, vt::twins(work));
  check_work(vt::fill_loops(work, loops, vt::FillKind(choice % 3)).mesh);
  std::vector<uint8_t> painted(work.vertex_count(), 0);
  for (std::size_t v = 0; v < painted.size(); v += 2) painted[v] = 1;
  const auto moved = vt::offset_painted(work, painted, 0.5, 1.5, choice & 2);
  check_work(moved.mesh);
  if (moved.part) check_work(*moved.part);
  const vt::Defects found = vt::analyse(work);
  for (uint32_t t : found.self_intersecting_faces) check(t < work.triangle_count());
  for (uint32_t t : found.inverted_faces) check(t < work.triangle_count());
  for (const vt::Triangle& t : vt::caps(work))
    for (uint32_t v : t) check(v < work.vertex_count());
  return 0;
}
