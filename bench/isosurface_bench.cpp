// The bone surface through vt_isosurface on a real CT series (512 x 512 x 140, 0.45 mm) at
// 600 HU, every voxel (stride 1) and every second voxel (stride 2), on 1 and 2 threads.
// Reports triangles per second and per second per thread.
//   build/<dir>/bin/isosurface_bench   (ratios against VTK's flying edges and marching
//   cubes in bench/RESULTS.md; bench/isosurface_peer.py times the peer on the same voxels)
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "base/pool.h"
#include "skull_series.h"
#include "wasm/abi.h"
#include "wasm/surface_exports.h"

namespace {

constexpr double kBoneLevel = 600;

// Builds the series' volume once.
bool volume_built() {
  static const bool built = bench_data::build_skull_volume();
  return built;
}

void bone_surface(benchmark::State& run) {
  if (!volume_built()) {
    run.SkipWithError(("no volume from " + bench_data::skull_series_folder()).c_str());
    return;
  }
  vt::stop_pool();
  std::string error;
  const auto threads = unsigned(run.range(0));
  if (threads > 1 && !vt::start_pool(threads - 1, error)) {
    run.SkipWithError(error.c_str());
    return;
  }
  uint32_t indices = 0;
  for (auto _ : run) {
    if (vt_isosurface(kBoneLevel, int32_t(run.range(1))) != 0) run.SkipWithError("the isosurface failed");
    std::memcpy(&indices, vt_result_ptr() + 4, 4);
  }
  const double triangles = indices / 3.0;
  run.counters["triangles"] = triangles;
  run.counters["triangles_per_s"] = benchmark::Counter(triangles, benchmark::Counter::kIsIterationInvariantRate);
  run.counters["triangles_per_s_per_thread"] =
      benchmark::Counter(triangles / double(threads), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(bone_surface)
    ->Args({1, 1})->Args({2, 1})->Args({1, 2})->Args({2, 2})
    ->ArgNames({"threads", "stride"})->Unit(benchmark::kMillisecond)->UseRealTime();

// The pool's threads are stopped before the process ends.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  vt::stop_pool();
  benchmark::Shutdown();
  return 0;
}
