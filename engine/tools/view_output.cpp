// The view subcommands' shared options and PNG output.
#include "tools/view_output.h"

#include <cstring>
#include <iostream>

#include "base/json.h"
#include "tools/png.h"
#include "tools/volume_input.h"

namespace vt::tool {

// The second line is indented to sit under the first in the usage text; mode 3 is the only one
// that reads --xray.
const char* const kViewOptionsUsage =
    "[--thickness MM] [--mode N] [--xray A,B] --window C,W --png OUT\n"
    "      mode: 0 average, 1 maximum, 2 minimum, 3 X-ray between grey levels A and B";

// A missing --thickness or --mode becomes 0. --xray is read only when given; otherwise both ends
// keep the ViewOptions default of 0. --window is always read as two numbers.
ViewOptions view_options(const Args& args) {
  ViewOptions options;
  options.thickness = args.number("thickness").value_or(0);
  options.mode = int32_t(args.number("mode").value_or(0));
  if (args.has("xray")) {
    const auto xray = args.numbers("xray", 2);
    options.xray_a = xray[0];
    options.xray_b = xray[1];
  }
  const auto window = args.numbers("window", 2);
  options.window_centre = window[0];
  options.window_width = window[1];
  return options;
}

int write_grey_answer(const Answer& image, const std::vector<std::string>& header_names,
                      const std::string& png_path) {
  // A failed answer is reported and its exit code passed on; no PNG is written.
  if (image.code != 0) return report_failure(image);
  // The answer starts with one double per header name, in the names' order, and the pixels follow.
  // With three names that is 24 header bytes. memcpy copies them out, so the byte buffer needs no
  // alignment.
  std::vector<double> header(header_names.size());
  const std::size_t header_bytes = header.size() * sizeof(double);
  if (image.bytes.size() < header_bytes) usage_error("the engine's image answer is cut short");
  std::memcpy(header.data(), image.bytes.data(), header_bytes);
  // The first two header numbers are taken as the image's width and height.
  const auto width = uint32_t(header[0]), height = uint32_t(header[1]);
  const std::span<const uint8_t> pixels(image.bytes.data() + header_bytes,
                                        image.bytes.size() - header_bytes);
  // One byte per pixel, exactly: a 300 × 300 image needs 90000 bytes after the header. A longer
  // answer is refused with the same message.
  if (pixels.size() != std::size_t(width) * height) usage_error("the engine's image answer is cut short");
  write_grey_png(png_path, pixels, width, height);
  JsonObject json;
  for (std::size_t i = 0; i < header.size(); ++i) json.num(header_names[i], header[i]);
  // Printed only after the PNG is written: each header number under its name, then the path under
  // "png".
  std::cout << json.str("png", png_path).finish() << "\n";
  return 0;
}

}  // namespace vt::tool
