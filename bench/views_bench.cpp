// The volume views through their exports on a real CT series (512 x 512 x 140, 0.45 mm):
// 512 x 512 oblique slices (thin, 10 mm average, 20 mm maximum) and a 120 x 40 mm
// panoramic image at 0.2 mm pixels with a 1 mm slab, on 1 and 2 threads.
//   build/<dir>/bin/views_bench     (ratios against vtkImageReslice in bench/RESULTS.md;
//   bench/views_peer.py times the peer, bench/views_bench.mjs the WebAssembly builds)
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/pool.h"
#include "skull_series.h"
#include "wasm/abi.h"
#include "wasm/state.h"
#include "wasm/view_exports.h"

namespace {

bool volume_built() {
  static const bool built = bench_data::build_skull_volume();
  return built;
}

// The bench geometry, in mm from the centre of the volume's first voxel along its axes:
// the same numbers drive the peer, whose volume starts at 0.
constexpr double kCentre[3] = {115.3, 115.3, 69.5};
// An oblique plane: u turned 30 degrees about z, v tilted 20 degrees from -z (u . v = 0).
constexpr double kTurn = 30 * M_PI / 180, kTilt = 20 * M_PI / 180;
const double kU[3] = {std::cos(kTurn), std::sin(kTurn), 0};
const double kV[3] = {-std::sin(kTurn) * std::sin(kTilt), std::cos(kTurn) * std::sin(kTilt),
                      -std::cos(kTilt)};

bool prepare(benchmark::State& run) {
  if (!volume_built()) {
    run.SkipWithError(("no volume from " + bench_data::skull_series_folder()).c_str());
    return false;
  }
  vt::stop_pool();
  std::string error;
  const auto threads = unsigned(run.range(0));
  if (threads > 1 && !vt::start_pool(threads - 1, error)) {
    run.SkipWithError(error.c_str());
    return false;
  }
  return true;
}

void oblique_slice(benchmark::State& run, double thickness, int32_t mode) {
  if (!prepare(run)) return;
  const auto& origin = vt::state().volume->origin;
  for (auto _ : run) {
    int32_t code = vt_slice(origin[0] + kCentre[0], origin[1] + kCentre[1], origin[2] + kCentre[2],
                            kU[0], kU[1], kU[2], kV[0], kV[1], kV[2], 512 * 0.45, 512 * 0.45, 0.45,
                            thickness, mode, 400, 2000, 0, 0);
    if (code != 0) run.SkipWithError("the slice failed");
  }
}

void slice_thin(benchmark::State& run) { oblique_slice(run, 0, 0); }
void slice_average_10mm(benchmark::State& run) { oblique_slice(run, 10, 0); }
void slice_maximum_20mm(benchmark::State& run) { oblique_slice(run, 20, 1); }

// A curve of 120 mm: an arch-like half ellipse in the axial plane through the centre.
std::vector<double> arch_points() {
  const auto& origin = vt::state().volume->origin;
  std::vector<double> points;
  for (int i = 0; i <= 200; ++i) {
    const double angle = M_PI * i / 200;
    points.insert(points.end(), {origin[0] + kCentre[0] + 45 * std::cos(angle),
                                 origin[1] + kCentre[1] - 32 * std::sin(angle),
                                 origin[2] + kCentre[2]});
  }
  return points;
}

void panoramic_1mm(benchmark::State& run) {
  if (!prepare(run)) return;
  const auto points = arch_points();
  const auto size = uint32_t(points.size() * sizeof(double));
  auto* block = static_cast<double*>(vt_alloc(size));
  std::memcpy(block, points.data(), size);
  for (auto _ : run) {
    int32_t code = vt_panoramic(block, uint32_t(points.size() / 3), 0, 0, 1, 0, 120, 20, 40, 0.2,
                                1, 0, 0, 400, 2000, 0, 0);
    if (code != 0) run.SkipWithError("the panoramic image failed");
  }
  vt_free(block, size);
}

}  // namespace

#define VIEW_BENCHMARK(name) \
  BENCHMARK(name)->Arg(1)->Arg(2)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime()
VIEW_BENCHMARK(slice_thin);
VIEW_BENCHMARK(slice_average_10mm);
VIEW_BENCHMARK(slice_maximum_20mm);
VIEW_BENCHMARK(panoramic_1mm);

BENCHMARK_MAIN();
