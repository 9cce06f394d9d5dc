// veltrane-engine SUBCOMMAND ...: runs the engine's exports on files.
// Answers go to stdout as JSON; engine failures to stderr with exit code 1.
#include <iostream>
#include <map>

#include "tools/command.h"
#include "wasm/abi.h"


namespace vt::tool {

namespace {
std::map<std::string, Command>& commands() {
  // A function-local static is built on first use, so add_command calls from other files' static
  // initialisers find it ready.
  static std::map<std::string, Command> registry;
  return registry;
}

void print_help() {
  std::cout << "Usage: veltrane-engine [--threads N] COMMAND [ARGUMENTS]\n\n"
               "Runs the engine's operations on files. Answers are JSON on stdout;\n"
               "engine failures go to stderr with exit code 1, usage errors exit with 2.\n\n"
               "Commands:\n";
  // The map is keyed by name, so commands are listed alphabetically.
  for (const auto& [name, command] : commands()) std::cout << "  " << command.usage << "\n";
}
}  // namespace

bool add_command(Command command) {
  auto name = command.name;
  // emplace keeps the first command if a name is registered twice.
  commands().emplace(name, std::move(command));
  return true;
}

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  // --threads is read only as the very first word; atoi turns text into 0, which leaves threading
  // unchanged.
  if (words.size() >= 2 && words[0] == "--threads") {
    int threads = std::atoi(words[1].c_str());
    if (threads < 0) usage_error("--threads takes a count");
    if (threads > 0 && vt_threads(threads) != 0) return report_failure(answer(-1));
    words.erase(words.begin(), words.begin() + 2);
  }
  if (words.empty() || words[0] == "--help" || words[0] == "-h" || words[0] == "help") {
    print_help();
    // A bare invocation prints help but exits 2; an explicit help request exits 0.
    return words.empty() ? 2 : 0;
  }
  auto found = commands().find(words[0]);
  if (found == commands().end()) usage_error("unknown command " + words[0] + " (see --help)");
  const Command& command = found->second;
  std::vector<std::string> rest(words.begin() + 1, words.end());
  if (!rest.empty() && rest[0] == "--help") {
    std::cout << "Usage: veltrane-engine " << command.usage << "\n";
    return 0;
  }
  // The command's switches decide which --names take no value.
  return command.run(Args(rest, command.switches));
}

}  // namespace vt::tool

int main(int argc, char** argv) { return vt::tool::main(argc, argv); }
