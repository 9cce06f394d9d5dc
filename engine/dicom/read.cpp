// Reading one file: file meta group, transfer syntax, data set walk, the checks
// before decoding, and the pixel data.
#include <cstring>
#include <limits>

#include "dicom/dataset.h"
#include "dicom/dicom.h"
#include "dicom/encapsulated.h"
#include "dicom/inflate.h"
#include "dicom/native.h"
#include "dicom/pixels.h"
#include "dicom/syntax.h"

namespace vt {

namespace {

// The preamble is 128 bytes and is followed by "DICM" at bytes 128 to 131, so the meta group
// begins at byte 132.
constexpr std::size_t kPreamble = 128;
constexpr std::size_t kDataSetStart = 132;
constexpr uint32_t kTransferSyntaxUid = tag(0x0002, 0x0010);
// A header read inflates no further than this; the attributes it needs come early.
constexpr std::size_t kHeaderInflateLimit = std::size_t(256) << 20;

using MaybeError = std::optional<EngineError>;

// Trailing spaces and NULs are padding, so they are stripped before the UID is matched.
std::string uid_text(std::span<const uint8_t> value) {
  std::string text(value.begin(), value.end());
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

// The file meta group; leaves the reader at the first data set element.
MaybeError read_file_meta(Reader& meta, std::string& uid) {
  // When the meta group carries no Transfer Syntax UID, the file is read as explicit VR little
  // endian.
  uid = std::string(kExplicitLittleEndian);
  meta.seek(kDataSetStart);
  // The loop stops at the first element whose group is not 0002. A header needs at least 8 bytes.
  while (meta.remaining() >= 8 && meta.u16(meta.position()) == 0x0002) {
    auto element = meta.header();
    // The length is compared with what remains after the header, so a value running past the end
    // counts as truncated.
    if (!element || element->length > meta.remaining()) return EngineError::truncated();
    if (element->tag == kTransferSyntaxUid) uid = uid_text(meta.data().subspan(element->value, element->length));
    meta.seek(element->value + element->length);
  }
  return std::nullopt;
}

// The data set bytes: the rest of the file, or its inflated form. `cut` tells that a
// deflated stream stopped inside itself (a prefix of the file).
MaybeError data_set_bytes(std::span<const uint8_t> rest, bool deflated, bool header_only,
                          std::vector<uint8_t>& inflated, std::span<const uint8_t>& data, bool& cut) {
  cut = false;
  if (!deflated) {
    data = rest;
    return std::nullopt;
  }
  // A header-only read stops inflating at 256 MiB. A full read has no cap here.
  std::size_t limit = header_only ? kHeaderInflateLimit : std::numeric_limits<std::size_t>::max();
  switch (inflate_raw(rest, inflated, limit)) {
    case InflateStatus::Damaged: return EngineError::malformed("the deflated data is damaged");
    case InflateStatus::NoMemory: return EngineError::unsupported("an image larger than the memory available");
    // A stream that stopped early or hit the cap is still returned as a prefix. read_dicom refuses
    // it only for full reads.
    case InflateStatus::InputEnded: cut = true; break;
    case InflateStatus::LimitReached: cut = true; break;
    case InflateStatus::Done: break;
  }
  // `data` points into `inflated`, so the caller's vector must outlive every use of `data`.
  data = inflated;
  return std::nullopt;
}

MaybeError colour_kind(const DataSet& data_set, const TransferSyntax& syntax, ColourKind& colour) {
  if (data_set.samples_per_pixel == 1) {
    colour = ColourKind::Grey;
    return std::nullopt;
  }
  if (data_set.samples_per_pixel != 3)
    return EngineError::unsupported("images with " + std::to_string(data_set.samples_per_pixel) + " samples per pixel");
  const std::string& p = data_set.photometric;
  // YBR_FULL_422 stays 4:2:2 only when samples are stored as they are (native or deflated frames).
  // Every other encoding maps it to YbrFull.
  bool stored_as_is = syntax.pixels == PixelEncoding::Native || syntax.pixels == PixelEncoding::DeflatedFrames;
  if (p == "RGB" || p == "YBR_ICT" || p == "YBR_RCT") colour = ColourKind::Rgb;
  else if (p == "YBR_FULL") colour = ColourKind::YbrFull;
  else if (p == "YBR_FULL_422") colour = stored_as_is ? ColourKind::YbrFull422 : ColourKind::YbrFull;
  else return EngineError::unsupported(p + " colour images");
  return std::nullopt;
}

// The checks between the walk and decoding, in their fixed order.
MaybeError check_image(const DataSet& data_set, const TransferSyntax& syntax, ColourKind& colour) {
  const DicomImage& image = data_set.image;
  if (!data_set.has_pixel_data) {
    // A file with neither pixel data nor an image size is reported as having no image. A file with
    // a size but no pixel data is malformed.
    if (data_set.rows == 0 && data_set.columns == 0) return EngineError::no_image();
    return EngineError::malformed("no pixel data");
  }
  if (data_set.has_frame_groups && image.frame_groups.size() != image.frames)
    return EngineError::malformed("the functional groups don't match the number of frames");
  if (auto error = colour_kind(data_set, syntax, colour)) return error;
  if (data_set.rows == 0 || data_set.columns == 0) return EngineError::malformed("no image size");
  // The product is taken in 64 bits so that it cannot wrap. For example, 4096 × 4096 × 256 is
  // exactly 2^32 and is rejected.
  if (uint64_t(data_set.rows) * data_set.columns * image.frames > 0xFFFFFFFFull)
    return EngineError::malformed("image too large");
  // Only 8 and 16 bits are accepted, which keeps bits_allocated / 8 in pixel_format at 1 or 2.
  if (data_set.bits_allocated != 8 && data_set.bits_allocated != 16)
    return EngineError::unsupported(std::to_string(data_set.bits_allocated) + "-bit pixels");
  return std::nullopt;
}

// One Px for the file, or one per frame when a frame carries its own rescale.
std::vector<Px> sample_conversions(const DataSet& data_set) {
  const DicomImage& image = data_set.image;
  double slope = data_set.slope, intercept = data_set.intercept;
  // Shared functional groups override the top-level slope and intercept. Per-frame groups override
  // both.
  if (image.shared_groups) {
    slope = image.shared_groups->slope.value_or(slope);
    intercept = image.shared_groups->intercept.value_or(intercept);
  }
  // Inversion applies only to single-sample MONOCHROME1 images.
  const bool inverted = data_set.samples_per_pixel == 1 && data_set.photometric == "MONOCHROME1";
  auto make = [&](double s, double i) {
    return Px::make(s, i, data_set.bits_stored, data_set.bits_allocated, data_set.pixel_representation == 1, inverted);
  };
  bool per_frame = false;
  // One frame with its own slope or intercept is enough to build a list with one Px per frame
  // group. Otherwise a single Px serves every frame through frame_px.
  for (const auto& groups : image.frame_groups) per_frame = per_frame || groups.slope || groups.intercept;
  if (!per_frame) return {make(slope, intercept)};
  std::vector<Px> conversions;
  conversions.reserve(image.frame_groups.size());
  for (const auto& groups : image.frame_groups)
    conversions.push_back(make(groups.slope.value_or(slope), groups.intercept.value_or(intercept)));
  return conversions;
}

PixelFormat pixel_format(const DataSet& data_set, const TransferSyntax& syntax, ColourKind colour) {
  PixelFormat format;
  format.rows = data_set.rows;
  format.columns = data_set.columns;
  format.frames = data_set.image.frames;
  format.bytes_per_sample = data_set.bits_allocated / 8;
  format.samples_per_pixel = data_set.samples_per_pixel;
  format.colour = colour;
  format.planar = data_set.planar_configuration == 1;
  format.big_endian = syntax.big_endian;
  // Byte-pair swapping applies only to 8-bit samples in a big-endian OW value.
  format.swap_byte_pairs = syntax.big_endian && data_set.pixel_data_ow && data_set.bits_allocated == 8;
  format.px = sample_conversions(data_set);
  return format;
}

MaybeError decode_pixels(std::span<const uint8_t> data, const DataSet& data_set, const TransferSyntax& syntax,
                         const PixelFormat& format, FrameStore& store) {
  const Element& pixels = data_set.pixel_data;
  if (!syntax.encapsulated()) {
    if (pixels.undefined_length())
      return EngineError::malformed("compressed pixel data in a file that says it is uncompressed");
    // The length is compared against the room left after the value start, rather than being added
    // to it, so a huge length cannot wrap the sum.
    if (pixels.length > data.size() - pixels.value) return EngineError::truncated();
    return decode_native(data.subspan(pixels.value, pixels.length), format, store);
  }
  // Encapsulated pixel data must have undefined length. The fragments run from the value start to
  // the end of the data.
  if (!pixels.undefined_length()) return EngineError::malformed("compressed pixel data outside fragments");
  EncapsulatedImage image{format, syntax, data_set.photometric};
  return decode_encapsulated(data.subspan(pixels.value), image, store);
}

MaybeError read_image(std::span<const uint8_t> data, const TransferSyntax& syntax, uint32_t bin_factor,
                      DataSet& data_set) {
  DicomImage& image = data_set.image;
  // A window is recorded only when both the centre and the width are present.
  if (data_set.window_centre && data_set.window_width)
    image.window = std::array<double, 2>{*data_set.window_centre, *data_set.window_width};
  ColourKind colour;
  if (auto error = check_image(data_set, syntax, colour)) return error;
  PixelFormat format = pixel_format(data_set, syntax, colour);
  // The binning factor is clamped against the full image size. The store writes binned frames.
  Bin bin(bin_factor, format.rows, format.columns);
  FrameStore store(format, bin);
  if (auto error = decode_pixels(data, data_set, syntax, format, store)) return error;
  // The image takes the binned voxels and the binned rows and columns, along with the factors that
  // produced them.
  image.voxels = store.take();
  image.bin_x = bin.fx;
  image.bin_y = bin.fy;
  image.rows = bin.rows;
  image.columns = bin.columns;
  return std::nullopt;
}

DicomRead failed(EngineError error) { return DicomRead{std::nullopt, std::move(error)}; }

}  // namespace

DicomRead read_dicom(std::span<const uint8_t> bytes, uint32_t bin_factor, bool header_only) {
  // Anything shorter than 132 bytes, or lacking "DICM" after the preamble, is refused as not
  // DICOM.
  if (bytes.size() < kDataSetStart || std::memcmp(bytes.data() + kPreamble, "DICM", 4) != 0)
    return failed(EngineError::not_dicom());
  // The meta group is always read as explicit VR little endian, whatever the transfer syntax says.
  Reader meta(bytes, false, true);
  std::string uid;
  if (auto error = read_file_meta(meta, uid)) return failed(*error);
  TransferSyntax syntax;
  std::optional<EngineError> refusal;
  if (!find_transfer_syntax(uid, syntax, refusal)) return failed(*refusal);

  std::vector<uint8_t> inflated;
  std::span<const uint8_t> data;
  bool cut = false;
  // The data set starts exactly where read_file_meta left the meta reader.
  if (auto error = data_set_bytes(bytes.subspan(meta.position()), syntax.deflated, header_only, inflated, data, cut))
    return failed(*error);
  if (cut && !header_only) return failed(EngineError::truncated());

  DataSet data_set;
  Reader reader(data, syntax.big_endian, syntax.explicit_vr);
  if (auto error = walk_data_set(reader, header_only, data_set)) return failed(*error);
  // A header-only read returns the full-size rows and columns and never decodes pixels, so voxels
  // stay empty.
  if (header_only) {
    data_set.image.rows = data_set.rows;
    data_set.image.columns = data_set.columns;
    return DicomRead{std::move(data_set.image), std::nullopt};
  }
  if (auto error = read_image(data, syntax, bin_factor, data_set)) return failed(*error);
  return DicomRead{std::move(data_set.image), std::nullopt};
}

}  // namespace vt
