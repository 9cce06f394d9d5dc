// Placing intra-oral scans on the sample case (the synthetic jaw CBCT that scripts/build.sh writes
// to build/sample with its two scans: seed 1, 0.4 mm voxels, 120 x 80 mm field of view), on 1 and
// 2 threads: the automatic placement of both scans in one vt_register call (the arch cache filled
// before timing), the refinement of one scan from a start 3 mm and 8 degrees off, and the
// automatic scan-to-scan match of a copy of the upper scan.
//   build/<dir>/bin/register_bench   (run from the repository root, or set VELTRANE_SAMPLE to
//   the sample's folder)
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/pool.h"
#include "register/register.h"
#include "wasm/abi.h"
#include "wasm/arch_exports.h"
#include "wasm/mesh_exports.h"
#include "wasm/register_exports.h"
#include "wasm/state.h"
#include "wasm/tests/build_from_folder.h"

namespace {

std::string sample_folder() {
  const char* folder = std::getenv("VELTRANE_SAMPLE");
  return folder ? folder : "build/sample";
}

bool add_scan(const std::string& name) {
  std::ifstream stream(sample_folder() + "/" + name, std::ios::binary);
  const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(stream), {});
  auto* block = static_cast<uint8_t*>(vt_alloc(uint32_t(bytes.size())));
  std::memcpy(block, bytes.data(), bytes.size());
  const int32_t id = vt_add_mesh(block, uint32_t(bytes.size()));
  vt_free(block, uint32_t(bytes.size()));
  return id >= 0;
}

// The sample's volume with its upper scan as object 0 and its lower as object 1, and the arch
// cache filled.
bool sample_ready() {
  static const bool ready = vt::testing::build_volume_from(sample_folder() + "/dicom") && add_scan("scan-upper.stl") &&
                            add_scan("scan-lower.stl") && vt::cached_arches(vt::state())[0].has_value();
  return ready;
}

// Runs the body with the pool at `threads` threads in all (the calling thread among them).
template <class Body>
void on_threads(benchmark::State& run, unsigned threads, Body&& body) {
  if (!sample_ready()) {
    run.SkipWithError(("no sample case with its scans at " + sample_folder()).c_str());
    return;
  }
  vt::stop_pool();
  std::string error;
  if (threads > 1 && !vt::start_pool(threads - 1, error)) {
    run.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : run)
    if (!body()) run.SkipWithError(std::string(reinterpret_cast<const char*>(vt_result_ptr()), vt_result_len()).c_str());
  vt::stop_pool();
}

void both_scans_automatically(benchmark::State& run) {
  const uint32_t ids[] = {0, 1}, jaws[] = {1, 2};
  on_threads(run, unsigned(run.range(0)), [&] { return vt_register(ids, jaws, 2) == 0; });
}

// The lower scan's automatic placement moved 3 mm and turned 8 degrees: where refinement starts.
const std::array<double, 12>& refine_start() {
  static const std::array<double, 12> start = [] {
    const uint32_t ids[] = {1}, jaws[] = {2};
    std::vector<double> found(12);
    if (vt_register(ids, jaws, 1) == 0) std::memcpy(found.data(), vt_result_ptr(), 12 * sizeof(double));
    else found = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    vt::Rigid pose = vt::Rigid::from_numbers(found);
    pose = pose.turned(vt::axis_rotation({0.6, 0.8, 0}, 8 * M_PI / 180), pose.translation);
    pose.translation[0] += 3;
    return pose.numbers();
  }();
  return start;
}

void one_scan_refined(benchmark::State& run) {
  if (sample_ready()) refine_start();  // placed once, before the timing
  on_threads(run, unsigned(run.range(0)), [&] { return vt_refine(1, refine_start().data()) == 0; });
}

void scan_onto_scan(benchmark::State& run) {
  const vt::Rigid turn{vt::axis_rotation({0.3, -0.8, 0.5}, 0.25), {3, -2, 2}};
  std::vector<double> record(32);
  const auto to = vt::Rigid{}.placement(), start = turn.placement();
  std::copy(to.begin(), to.end(), record.begin());
  std::copy(start.begin(), start.end(), record.begin() + 16);
  on_threads(run, unsigned(run.range(0)), [&] { return vt_match_meshes(0, 0, record.data()) == 0; });
}

}  // namespace

// Argument: threads in all.
BENCHMARK(both_scans_automatically)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(one_scan_refined)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(scan_onto_scan)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
