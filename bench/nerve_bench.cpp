// The mandibular canals through vt_nerves on the sample case (the synthetic jaw CBCT that
// scripts/build.sh writes to build/sample: seed 1, 0.4 mm voxels, 120 x 80 mm field of view), on
// 1 and 2 threads: searched in the CT with the arch cache empty (as on a case's first call, the
// mandible's arch searched first) and filled, and traced from the sample's label map.
//   build/<dir>/bin/nerve_bench   (run from the repository root, or set VELTRANE_SAMPLE to the
//   sample's folder, the one holding dicom/ and labels.raw)
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "base/pool.h"
#include "wasm/nerve_exports.h"
#include "wasm/state.h"
#include "wasm/tests/build_from_folder.h"

namespace {

std::string sample_folder() {
  const char* folder = std::getenv("VELTRANE_SAMPLE");
  return folder ? folder : "build/sample";
}

bool sample_built() {
  static const bool built = vt::testing::build_volume_from(sample_folder() + "/dicom");
  return built;
}

std::vector<uint8_t> sample_labels() {
  std::ifstream file(sample_folder() + "/labels.raw", std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

enum Route { kCtColdArch = 0, kCtCachedArch = 1, kLabels = 2 };

void nerves(benchmark::State& run) {
  if (!sample_built()) {
    run.SkipWithError(("no volume from " + sample_folder() + "/dicom").c_str());
    return;
  }
  auto& engine = vt::state();
  const auto route = Route(run.range(0));
  engine.ai_label_map = route == kLabels ? sample_labels() : std::vector<uint8_t>{};
  if (route == kLabels && engine.ai_label_map.size() != engine.volume->voxel_count()) {
    run.SkipWithError("the sample's labels.raw does not fit its volume");
    return;
  }
  vt::stop_pool();
  std::string error;
  const auto threads = unsigned(run.range(1));
  if (threads > 1 && !vt::start_pool(threads - 1, error)) {
    run.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : run) {
    if (route == kCtColdArch) engine.arch_cache_filled = false;
    if (vt_nerves() != 0) run.SkipWithError("no canal found");
  }
  vt::stop_pool();
}

}  // namespace

// Arguments: route (0 CT with the arch searched, 1 CT with the arch cached, 2 labels), threads.
BENCHMARK(nerves)->ArgsProduct({{0, 1, 2}, {1, 2}})->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
