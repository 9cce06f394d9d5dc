// The dental arch of each jaw through vt_arch on the sample case (the synthetic jaw CBCT that
// scripts/build.sh writes to build/sample: seed 1, 0.4 mm voxels, 120 x 80 mm field of view),
// from the CT alone, on 1 and 2 threads.
//   build/<dir>/bin/arch_bench   (run from the repository root, or set VELTRANE_SAMPLE to the
//   sample's DICOM folder)
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "base/pool.h"
#include "skull_series.h"
#include "wasm/arch_exports.h"

namespace {

std::string sample_folder() {
  const char* folder = std::getenv("VELTRANE_SAMPLE");
  return folder ? folder : "build/sample/dicom";
}

bool sample_built() {
  static const bool built = vt::testing::build_volume_from(sample_folder());
  return built;
}

void arch_of_jaw(benchmark::State& run) {
  if (!sample_built()) {
    run.SkipWithError(("no volume from " + sample_folder()).c_str());
    return;
  }
  vt::stop_pool();
  std::string error;
  const auto threads = unsigned(run.range(1));
  if (threads > 1 && !vt::start_pool(threads - 1, error)) {
    run.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : run)
    if (vt_arch(int32_t(run.range(0)), 1500) != 0) run.SkipWithError("no arch found");
  vt::stop_pool();
}

}  // namespace

// Arguments: maxilla (0 mandible, 1 maxilla), threads.
BENCHMARK(arch_of_jaw)->ArgsProduct({{0, 1}, {1, 2}})->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
