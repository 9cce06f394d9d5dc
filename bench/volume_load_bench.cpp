// Loading a real CT series (140 slices of 512 × 512) into a volume through the exports:
// the files queued with vt_add_dicom, decoded and assembled by vt_build_volume. The file
// bytes are read once beforehand; each run copies them into engine blocks as the page does.
//   build/<dir>/bench/volume_load_bench          (ratios against dcm2niix in bench/RESULTS.md)
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <malloc.h>
#include <fstream>
#include <string>
#include <vector>

#include "base/pool.h"
#include "wasm/abi.h"
#include "wasm/dicom_exports.h"
#include "wasm/volume_exports.h"

namespace {

std::string series_folder() {
  const char* root = std::getenv("VELTRANE_TESTDATA");
  return std::string(root ? root : VT_DEFAULT_TESTDATA) + "/dicom/ct-skull-phantom-1mm";
}

// The series' image files (the folder also holds a DICOMDIR and a licence).
const std::vector<std::vector<uint8_t>>& series_files() {
  static const std::vector<std::vector<uint8_t>> files = [] {
    std::vector<std::vector<uint8_t>> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(series_folder(), error)) {
      std::ifstream stream(entry.path(), std::ios::binary);
      std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(stream), {});
      void* block = vt_alloc(uint32_t(bytes.size()));
      std::memcpy(block, bytes.data(), bytes.size());
      bool image = vt_dicom_header(static_cast<uint8_t*>(block), uint32_t(bytes.size())) == 0;
      vt_free(block, uint32_t(bytes.size()));
      if (image) found.push_back(std::move(bytes));
    }
    return found;
  }();
  return files;
}

bool use_threads(unsigned total, std::string& error) {
  vt::stop_pool();
  return total <= 1 || vt::start_pool(total - 1, error);
}

void load_series(benchmark::State& run) {
  const auto& files = series_files();
  if (files.empty()) {
    run.SkipWithError(("no series at " + series_folder()).c_str());
    return;
  }
  std::string error;
  if (!use_threads(unsigned(run.range(0)), error)) {
    run.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : run) {
    vt_reset();
    for (const auto& bytes : files) {
      auto size = uint32_t(bytes.size());
      void* block = vt_alloc(size);
      std::memcpy(block, bytes.data(), size);
      int32_t code = vt_add_dicom(static_cast<uint8_t*>(block), size);
      vt_free(block, size);
      if (code != 0) run.SkipWithError("a file was refused");
    }
    if (vt_build_volume() != 0) run.SkipWithError("the volume was not built");
  }
  run.SetLabel(std::to_string(files.size()) + " files");
}

}  // namespace

BENCHMARK(load_series)->Arg(1)->Arg(2)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  // Keep freed memory for the next load, as the engine's WebAssembly memory does once grown,
  // instead of handing every large block back to the system and faulting it in again.
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, -1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  vt::stop_pool();  // the worker threads end before the program does
  return 0;
}
