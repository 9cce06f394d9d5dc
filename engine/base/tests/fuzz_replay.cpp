// Replays a fuzz target over seed files and folders: every input must return without a crash.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

// Provided by the fuzz target linked into this program; its return value is ignored.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::size_t inputs = 0;
  for (int i = 1; i < argc; ++i) {
    std::error_code error;
    // A missing path is reported and skipped, so the run still ends with status 0.
    if (!fs::exists(argv[i], error)) {
      std::printf("seed folder %s is absent; skipping it\n", argv[i]);
      continue;
    }
    std::vector<fs::path> files;
    // A folder contributes every regular file below it at any depth; a path naming a file
    // contributes that file.
    if (fs::is_directory(argv[i]))
      for (const auto& entry : fs::recursive_directory_iterator(argv[i]))
        if (entry.is_regular_file()) files.push_back(entry.path());
    if (fs::is_regular_file(argv[i])) files.push_back(argv[i]);
    for (const auto& file : files) {
      std::ifstream stream(file, std::ios::binary);
      // Reads the whole file as raw bytes; an empty file is passed with size 0.
      std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(stream), {});
      LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
      ++inputs;
    }
  }
  std::printf("replayed %zu inputs without a crash\n", inputs);
  return 0;
}
