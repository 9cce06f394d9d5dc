// Simplifying the skull phantom's bone surface (surface nets at 600 HU over the 512 x 512 x 140
// series, every voxel: about 1.6 M triangles) to 50 % and 10 % of its triangles, with our quadric
// simplification and with meshoptimizer's meshopt_simplify on the same mesh, one thread, one run
// each. Besides the time, each run reports the triangles it kept and the symmetric Hausdorff
// distance (mm) of its result to the input (measured outside the timing).
//   build/bench/simplify_bench   (table in bench/RESULTS.md)
#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <cfloat>
#include <string>

#include "base/pool.h"
#include "meshops/meshops.h"
#include "skull_series.h"
#include "surface/surface.h"
#include "wasm/state.h"

namespace {

constexpr float kBoneLevel = 600;

// The bone surface, extracted once; empty when the series can't be read.
const vt::Work& bone_surface() {
  static const vt::Work surface = [] {
    if (!bench_data::build_skull_volume() || !vt::state().volume) return vt::Work{};
    return vt::Work::of(vt::surface_nets(*vt::state().volume, kBoneLevel, 1));
  }();
  return surface;
}

// The result's triangle count and Hausdorff distance to the input.
void report(benchmark::State& run, const vt::Work& input, const vt::Work& result) {
  run.counters["input_triangles"] = double(input.triangle_count());
  run.counters["triangles"] = double(result.triangle_count());
  run.counters["hausdorff_mm"] = vt::hausdorff(input, result);
}

bool ready(benchmark::State& run) {
  vt::stop_pool();  // one thread: every per-vertex loop runs on the calling thread
  if (!bone_surface().triangles.empty()) return true;
  run.SkipWithError(("no bone surface from " + bench_data::skull_series_folder()).c_str());
  return false;
}

// Argument: the percentage of triangles to keep.
void ours(benchmark::State& run) {
  if (!ready(run)) return;
  const vt::Work& input = bone_surface();
  vt::Work result;
  for (auto _ : run) result = vt::simplify(input, 100.0 - double(run.range(0)));
  report(run, input, result);
}

// meshopt_simplify on the same positions (f32, as the mesh holds them) and triangles, allowed any
// error so that it stops only at the target count; its result keeps the input's vertex list.
// Arguments: the percentage to keep, and 1 to lock the border vertices (as ours keeps them).
void meshoptimizer(benchmark::State& run) {
  if (!ready(run)) return;
  const vt::Work& input = bone_surface();
  const vt::Mesh mesh = input.mesh();
  const std::size_t target = std::size_t(double(mesh.indices.size() / 3) * double(run.range(0)) / 100.0 + 0.5) * 3;
  std::vector<uint32_t> kept(mesh.indices.size());
  std::size_t count = 0;
  for (auto _ : run) {
    count = meshopt_simplify(kept.data(), mesh.indices.data(), mesh.indices.size(), mesh.positions.data(),
                             mesh.vertex_count(), 3 * sizeof(float), target, FLT_MAX,
                             run.range(1) ? unsigned(meshopt_SimplifyLockBorder) : 0u, nullptr);
  }
  vt::Mesh simplified = mesh;
  simplified.indices.assign(kept.begin(), kept.begin() + std::ptrdiff_t(count));
  report(run, input, vt::Work::of(simplified).compacted());
}

}  // namespace

BENCHMARK(ours)
    ->Arg(50)->Arg(10)->ArgName("keep_percent")
    ->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(meshoptimizer)
    ->Args({50, 0})->Args({10, 0})->Args({50, 1})->Args({10, 1})->ArgNames({"keep_percent", "lock_border"})
    ->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
