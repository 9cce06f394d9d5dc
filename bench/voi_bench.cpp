// The free turn of a real CT series (512 x 512 x 140, 0.45 mm) through vt_orient: turned from
// the kept orientation base by 15° about z after 20° about x, as the live preview does while the
// user turns the views; on 1 and 2 threads.
//   build/<dir>/bin/voi_bench     (bench/voi_peer.py times vtkImageReslice on the same turn,
//   bench/voi_wasm.mjs the WebAssembly builds; figures in bench/RESULTS.md)
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <string>

#include "base/pool.h"
#include "skull_series.h"
#include "wasm/state.h"
#include "wasm/voi_exports.h"

namespace {

// Rz(15°) Rx(20°), row by row: the peer and the WebAssembly script use the same numbers.
std::array<double, 9> bench_turn() {
  const double a = 20 * M_PI / 180, b = 15 * M_PI / 180;
  const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
  return {cb, -sb * ca, sb * sa, sb, cb * ca, -cb * sa, 0, sa, ca};
}

void free_turn(benchmark::State& run) {
  static const bool built = bench_data::build_skull_volume();
  if (!built) return run.SkipWithError(("no volume from " + bench_data::skull_series_folder()).c_str());
  vt::stop_pool();
  std::string error;
  const auto threads = unsigned(run.range(0));
  if (threads > 1 && !vt::start_pool(threads - 1, error)) return run.SkipWithError(error.c_str());
  const auto turn = bench_turn();
  if (vt_orient(turn.data(), 2) != 0) return run.SkipWithError("the first turn failed");
  for (auto _ : run)
    if (vt_orient(turn.data(), 1) != 0) run.SkipWithError("the turn failed");
  const auto& dims = vt::state().volume->dims;
  run.counters["voxels"] = double(dims[0]) * dims[1] * dims[2];
  const std::array<double, 9> identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
  vt_orient(identity.data(), 1);  // back to the unturned volume for the next thread count
}

}  // namespace

BENCHMARK(free_turn)->Arg(1)->Arg(2)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
