// What the registration subcommands share: placements given as 16 numbers on the command line,
// mesh files added as objects, and a match answer printed as {"matrix","delta","fitness"}.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "tools/command.h"

namespace vt::tool {

// A column-major 4 x 4 placement from 16 comma-separated numbers; exits with a usage message
// when the text is not that.
std::array<double, 16> placement_option(const std::string& name, const std::string& text);

// Reads a mesh file into the engine's objects; its id, or exits with the engine's message.
int32_t add_mesh_file(const std::string& path);

// {"matrix":[16 numbers, column-major],"delta":…,"fitness":…} of a 14-number match answer.
std::string match_json(const std::vector<double>& numbers, std::size_t first = 0);

// The f64 numbers of an answer.
std::vector<double> answer_numbers(const Answer& answer);

}  // namespace vt::tool
