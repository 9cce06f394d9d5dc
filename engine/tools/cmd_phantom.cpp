// veltrane-engine phantom OUT_DIR: writes a synthetic jaw CBCT with its ground truth: the DICOM
// series, labels.raw (one class per voxel), teeth.raw (each tooth's voxels hold its FDI number),
// the intra-oral scans and truth.json.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "base/json.h"
#include "phantom/phantom.h"
#include "tools/command.h"
#include "tools/png.h"

namespace vt::tool {

namespace {

// "none" gives an empty list. Each comma-separated piece must be a whole base-10 number, so
// "36,,47" and "36x" are rejected, while a trailing comma adds no piece.
std::vector<int> fdi_list(const std::string& text) {
  std::vector<int> list;
  if (text == "none") return list;
  std::stringstream stream(text);
  std::string piece;
  while (std::getline(stream, piece, ',')) {
    char* end = nullptr;
    long value = std::strtol(piece.c_str(), &end, 10);
    if (piece.empty() || *end != '\0') usage_error("--missing takes FDI numbers such as 36,47, or none");
    list.push_back(int(value));
  }
  return list;
}

// Only the options given override the defaults in phantom::Options. check_options returns
// non-empty text when the combination is invalid.
phantom::Options read_options(const Args& args) {
  phantom::Options o;
  if (auto seed = args.number("seed")) {
    // The seed must be non-negative and survive a round trip through uint64_t: 3.5 becomes 3,
    // which differs from 3.5, so it is rejected.
    if (*seed < 0 || *seed != double(uint64_t(*seed))) usage_error("--seed takes a whole number");
    o.seed = uint64_t(*seed);
  }
  if (auto voxel = args.number("voxel")) o.voxel = *voxel;
  if (args.option("fov")) {
    auto fov = args.numbers("fov", 2);
    o.fov_diameter = fov[0];
    o.fov_height = fov[1];
  }
  if (auto noise = args.number("noise")) o.noise = *noise;
  // --metal is truncated toward zero, so 36.9 selects 36.
  if (auto metal = args.number("metal")) o.metal_crown = int(*metal);
  if (auto missing = args.option("missing")) o.missing = fdi_list(*missing);
  o.deflate = args.has("deflate");
  std::string problem = phantom::check_options(o);
  if (!problem.empty()) usage_error(problem);
  return o;
}

std::vector<uint8_t> text_bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Axial slices through the bite plane, the roots and the canals, windowed for bone.
void write_previews(const std::filesystem::path& dir, const phantom::Scan& scan, const phantom::Anatomy& a) {
  // plane is the number of voxels in one axial slice. Each preview height is in the anatomy frame
  // and is mapped to patient coordinates before it is rounded to a slice index; slices outside the
  // volume are skipped.
  const Volume& v = scan.ct;
  std::size_t plane = std::size_t(v.dims[0]) * v.dims[1];
  for (double height : {0.0, 6.0, -6.0, -14.0, -26.0}) {
    Vec3 centre = a.to_patient.apply({0, 25, height});
    long z = std::lround((centre[2] - v.origin[2]) / v.spacing[2]);
    if (z < 0 || z >= long(v.dims[2])) continue;
    std::vector<uint8_t> pixels(plane);
    for (std::size_t i = 0; i < plane; ++i)
      pixels[i] = uint8_t(std::clamp((v.voxels[std::size_t(z) * plane + i] + 600) * 255 / 3600, 0, 255));
    char name[32];
    // "%+03d" always shows the sign within three characters, so 0 gives axial-+00.png, 6 gives
    // axial-+06.png and −26 gives axial--26.png.
    std::snprintf(name, sizeof name, "axial-%+03d.png", int(height));
    write_grey_png((dir / name).string(), pixels, v.dims[0], v.dims[1]);
  }
}

// The options are checked before the output folder is created. The anatomy is then rendered into a
// scan, and the DICOM series is built from both.
int run(const Args& args) {
  if (args.positional().size() != 1) usage_error("phantom takes one output folder");
  phantom::Options options = read_options(args);
  std::filesystem::path out = args.positional()[0];
  std::filesystem::create_directories(out / "dicom");
  phantom::Anatomy anatomy = phantom::make_anatomy(options);
  phantom::Scan scan = phantom::render(anatomy);
  auto files = phantom::dicom_series(scan, anatomy);
  for (std::size_t i = 0; i < files.size(); ++i) {
    char name[32];
    // Files are numbered from 1 with four digits, as CT0001.dcm, CT0002.dcm and so on.
    std::snprintf(name, sizeof name, "CT%04zu.dcm", i + 1);
    write_file((out / "dicom" / name).string(), files[i]);
  }
  write_file((out / "labels.raw").string(), scan.labels);
  write_file((out / "teeth.raw").string(), scan.teeth);
  for (bool upper : {true, false}) {
    Mesh mesh = phantom::dentition_scan(anatomy, upper);
    std::string name = upper ? "scan-upper" : "scan-lower";
    write_file((out / (name + ".stl")).string(), phantom::binary_stl(mesh, "Veltrane phantom " + name));
  }
  write_file((out / "truth.json").string(), text_bytes(phantom::truth_json(anatomy, scan.ct)));
  if (args.has("preview")) write_previews(out, scan, anatomy);
  // missing is taken from the generated anatomy rather than from the options. Both arrays are
  // built by hand as JSON text.
  std::string missing = "[", dims = "[";
  for (int fdi : anatomy.missing) {
    if (missing.size() > 1) missing += ',';
    missing += std::to_string(fdi);
  }
  for (uint32_t n : scan.ct.dims) {
    if (dims.size() > 1) dims += ',';
    dims += std::to_string(n);
  }
  JsonObject summary;
  summary.raw("dims", dims + "]");
  summary.num("voxel", options.voxel).num("files", double(files.size())).raw("missing", missing + "]");
  std::cout << summary.finish() << "\n";
  return 0;
}

// deflate and preview are bare switches tested with has.
bool registered = add_command(
    {"phantom",
     "phantom OUT_DIR [--seed N] [--voxel MM] [--fov DIAMETER,HEIGHT] [--missing FDI,…|none] "
     "[--metal FDI] [--noise HU] [--deflate] [--preview]",
     {"deflate", "preview"}, run});

}  // namespace

}  // namespace vt::tool
