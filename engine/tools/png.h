// Writing greyscale PNG files, so a person can look at what the engine made.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vt::tool {

// An 8-bit greyscale PNG of width x height pixels, row by row.
std::vector<uint8_t> grey_png(std::span<const uint8_t> pixels, uint32_t width, uint32_t height);

void write_grey_png(const std::string& path, std::span<const uint8_t> pixels, uint32_t width,
                    uint32_t height);

}  // namespace vt::tool
