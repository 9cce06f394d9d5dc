// veltrane-engine header FILE: the header JSON of one DICOM file (series, image size, frames).
#include <iostream>

#include "tools/command.h"
#include "wasm/dicom_exports.h"

namespace vt::tool {

namespace {

int run_header(const Args& args) {
  if (args.positional().size() != 1) usage_error("header takes one DICOM file");
  auto bytes = read_file(args.positional()[0]);
  Block file(bytes);
  Answer result = answer(vt_dicom_header(file.data(), file.size()));
  if (result.code != 0) return report_failure(result);
  std::cout << result.text() << "\n";
  return 0;
}

const bool registered = add_command({"header", "header FILE  the header JSON of a DICOM file", {}, run_header});

}  // namespace

}  // namespace vt::tool
