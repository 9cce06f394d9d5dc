/*
 * Splits a subcommand's words into positional arguments, value options and switches, and gives the
 * subcommands their shared helpers for numbers, engine buffers, files and paths. The Args
 * constructor sorts the words once. The lookups (has, option, required, number, whole) then search
 * the stored lists, and any malformed number goes through parse_numbers, which ends in usage_error
 * with exit code 2. Block pairs vt_alloc with vt_free so that input copied into engine memory is
 * given back at scope exit, and answer copies the result buffer out after an export returns.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "tools/command.h"
#include "wasm/abi.h"


namespace vt::tool {

Args::Args(std::vector<std::string> words, std::vector<std::string> flags) : switches_() {
  for (std::size_t i = 0; i < words.size(); ++i) {
    const auto& word = words[i];
    // rfind at position 0 is a prefix test, so "-x" or a lone "-" counts as positional.
    if (word.rfind("--", 0) != 0) {
      positional_.push_back(word);
    } else if (std::find(flags.begin(), flags.end(), word.substr(2)) != flags.end()) {
      // A --name is a switch only when the command listed it; it also goes into named_ with an
      // empty value, so callers walking named() see it in its place.
      switches_.push_back(word.substr(2));
      named_.emplace_back(word.substr(2), "");
    } else {
      // Any other --name takes the next word as its value, even one starting with "--", so "--raw
      // --flip-z" names a file called "--flip-z".
      if (i + 1 >= words.size()) usage_error(word + " needs a value");
      options_.emplace_back(word.substr(2), words[++i]);
      named_.push_back(options_.back());
    }
  }
}

bool Args::has(const std::string& name) const {
  return std::find(switches_.begin(), switches_.end(), name) != switches_.end() ||
         option(name).has_value();
}

// The first occurrence wins; later repeats are seen only through options() or named().
std::optional<std::string> Args::option(const std::string& name) const {
  for (const auto& [key, value] : options_)
    if (key == name) return value;
  return std::nullopt;
}

std::string Args::required(const std::string& name) const {
  auto value = option(name);
  if (!value) usage_error("--" + name + " is required");
  return *value;
}

std::vector<double> Args::numbers(const std::string& name, std::size_t count) const {
  return parse_numbers(name, required(name), count);
}

std::vector<double> parse_numbers(const std::string& name, const std::string& text, std::size_t count) {
  std::vector<double> values;
  std::stringstream stream(text);
  std::string piece;
  // strtod must consume the whole piece, so "1,,2" or "1x" is rejected. For "", getline yields no
  // piece and the count check fails.
  while (std::getline(stream, piece, ',')) {
    char* end = nullptr;
    double value = std::strtod(piece.c_str(), &end);
    if (piece.empty() || *end != '\0') usage_error("--" + name + " takes numbers: " + text);
    values.push_back(value);
  }
  if (values.size() != count)
    usage_error("--" + name + " takes " + std::to_string(count) + " numbers separated by commas");
  return values;
}

std::optional<double> Args::number(const std::string& name) const {
  // nullopt only when absent; a present but malformed value exits instead.
  if (!option(name)) return std::nullopt;
  return numbers(name, 1)[0];
}

int Args::whole(const std::string& name, int lowest, int highest, int absent) const {
  auto value = number(name);
  if (!value) return absent;
  // NaN fails every comparison and is rejected; "2.5" fails the int round trip, while "3.0" passes
  // as 3.
  if (!(*value >= lowest && *value <= highest && *value == int(*value))) {
    std::string message = "--";
    message.append(name).append(" takes a whole number ").append(std::to_string(lowest));
    message.append(" to ").append(std::to_string(highest));
    usage_error(message);
  }
  return int(*value);
}

Answer answer(int32_t code) {
  // Copies the buffer, so later export calls that refill it leave this Answer unchanged.
  const uint8_t* first = vt_result_ptr();
  return {code, std::vector<uint8_t>(first, first + vt_result_len())};
}

Block::Block(std::span<const uint8_t> bytes) : size_(static_cast<uint32_t>(bytes.size())) {
  // Allocation failure exits with 1; an empty input still allocates, and memcpy is skipped.
  data_ = static_cast<uint8_t*>(vt_alloc(size_));
  if (data_ == nullptr) {
    std::cerr << "Not enough memory to open this file.\n";
    std::exit(1);
  }
  if (!bytes.empty()) std::memcpy(data_, bytes.data(), bytes.size());
}

Block::Block(std::span<const double> numbers)
    : Block(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(numbers.data()),
                                     numbers.size_bytes())) {}

// Gives the memory back with the same size it was allocated with.
Block::~Block() { vt_free(data_, size_); }

int report_failure(const Answer& answer) {
  std::cerr << answer.text() << "\n";
  return 1;
}

void usage_error(const std::string& message) {
  std::cerr << "veltrane-engine: " << message << "\n";
  std::exit(2);
}

std::vector<uint8_t> read_file(const std::string& path) {
  std::error_code error;
  // The error_code overload does not throw, so a missing path is reported as "not a file".
  if (!std::filesystem::is_regular_file(path, error)) usage_error("not a file: " + path);
  std::ifstream file(path, std::ios::binary);
  if (!file) usage_error("cannot read " + path);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

void write_file(const std::string& path, std::span<const uint8_t> bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // The stream state is checked after writing, so an open failure also lands here.
  if (!file) usage_error("cannot write " + path);
}

std::vector<std::string> expand_paths(const std::vector<std::string>& paths) {
  namespace fs = std::filesystem;
  std::vector<std::string> files;
  for (const auto& path : paths) {
    std::error_code error;
    if (fs::is_directory(path, error)) {
      for (const auto& entry : fs::recursive_directory_iterator(path, error))
        if (entry.is_regular_file()) files.push_back(entry.path().string());
    } else if (fs::is_regular_file(path, error)) {
      files.push_back(path);
    } else {
      usage_error("no such file or folder: " + path);
    }
  }
  // Sorting by path string fixes the order whatever the directory listing gives; a file named
  // twice stays twice.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace vt::tool
