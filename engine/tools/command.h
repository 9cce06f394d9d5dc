// The command-line tool's subcommands and the helpers they share.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vt::tool {

// Arguments after the subcommand: positional words and --name value options.
class Args {
 public:
  Args(std::vector<std::string> words, std::vector<std::string> flags);
  const std::vector<std::string>& positional() const { return positional_; }
  bool has(const std::string& name) const;
  std::optional<std::string> option(const std::string& name) const;
  // Numbers separated by commas ("1,2,3"); exits with a usage message when malformed.
  std::vector<double> numbers(const std::string& name, std::size_t count) const;
  std::optional<double> number(const std::string& name) const;
  // A whole number from lowest to highest, or `absent` when the option is not given.
  int whole(const std::string& name, int lowest, int highest, int absent) const;
  std::string required(const std::string& name) const;
  // Every --name value option in the order given (an option may come more than once).
  const std::vector<std::pair<std::string, std::string>>& options() const { return options_; }
  // Every --name, switches (with an empty value) and options alike, in the order given.
  const std::vector<std::pair<std::string, std::string>>& named() const { return named_; }

 private:
  std::vector<std::string> positional_;
  std::vector<std::pair<std::string, std::string>> options_;
  std::vector<std::pair<std::string, std::string>> named_;
  std::vector<std::string> switches_;
};

// The numbers separated by commas in `text`, the value of --name; exits with a usage message
// unless there are exactly `count` of them.
std::vector<double> parse_numbers(const std::string& name, const std::string& text, std::size_t count);

struct Command {
  std::string name;
  std::string usage;     // shown by --help
  std::vector<std::string> switches;  // options that take no value
  std::function<int(const Args&)> run;  // returns the exit code
};

// Registers a subcommand; used from a static initialiser in each cmd_*.cpp.
bool add_command(Command command);

// The answer of one export call: its return value and the result buffer's bytes.
struct Answer {
  int32_t code;
  std::vector<uint8_t> bytes;
  std::string text() const { return std::string(bytes.begin(), bytes.end()); }
};

// Reads the result buffer after an export returned `code`.
Answer answer(int32_t code);

// An input block in engine memory, given back when it goes out of scope.
class Block {
 public:
  explicit Block(std::span<const uint8_t> bytes);
  explicit Block(std::span<const double> numbers);
  ~Block();
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  uint8_t* data() const { return data_; }
  uint32_t size() const { return size_; }

 private:
  uint8_t* data_;
  uint32_t size_;
};

// Prints an engine failure to stderr and gives exit code 1.
int report_failure(const Answer& answer);

// Exits with code 2 after printing a usage problem.
[[noreturn]] void usage_error(const std::string& message);

std::vector<uint8_t> read_file(const std::string& path);
void write_file(const std::string& path, std::span<const uint8_t> bytes);

// The files named, with folders searched recursively, sorted by path.
std::vector<std::string> expand_paths(const std::vector<std::string>& paths);

}  // namespace vt::tool
