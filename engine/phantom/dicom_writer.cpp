// Writing the phantom CT as a DICOM series: one CT image file per axial slice, explicit VR
// little endian or deflated, with patient, study, series, frame-of-reference and geometry.
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/pool.h"
#include "phantom/phantom.h"
#include "phantom/random.h"

namespace vt::phantom {

namespace {

// The SOP class and transfer syntax UIDs are written into both the meta group and the data set;
// the deflated syntax is chosen when Options::deflate is set.
constexpr const char* kCtImageStorage = "1.2.840.10008.5.1.4.1.1.2";
constexpr const char* kExplicitLittle = "1.2.840.10008.1.2.1";
constexpr const char* kDeflated = "1.2.840.10008.1.2.1.99";
constexpr const char* kImplementationUid = "2.25.229188328416853425170418553640541178013";

// A UID of the form 2.25.<decimal 128-bit number>, fixed by the seed and a role.
std::string uid_for(uint64_t seed, uint64_t role) {
  // Both halves depend only on the seed and the role, so the same pair always yields the same UID.
  unsigned __int128 value = (unsigned __int128)mix64(seed * 0x9E37ull + role) << 64 | mix64(role * 31 + seed + 7);
  value &= ~((unsigned __int128)1 << 127);  // a positive number below 2^127
  std::string digits;
  // Digits are produced least significant first and inserted at the front; do-while makes a zero
  // value give "0".
  do {
    digits.insert(digits.begin(), char('0' + int(value % 10)));
    value /= 10;
  } while (value != 0);
  return "2.25." + digits;
}

std::string decimal(double value) {
  char text[32];
  // %.10g keeps up to ten significant digits without trailing zeros, so 0.3 is written as "0.3".
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

// Explicit VR little-endian elements, padded to even lengths.
class Writer {
 public:
  std::vector<uint8_t> bytes;

  void text(uint16_t group, uint16_t element, const char* vr, std::string value) {
    // Odd values are padded to an even length, UI with a NUL and other VRs with a space, so IS "1"
    // becomes "1 ".
    if (value.size() % 2) value += (std::strcmp(vr, "UI") == 0 ? '\0' : ' ');
    header(group, element, vr, value.size());
    bytes.insert(bytes.end(), value.begin(), value.end());
  }
  void u16(uint16_t group, uint16_t element, uint16_t value) {
    header(group, element, "US", 2);
    put16(value);
  }
  void u32(uint16_t group, uint16_t element, uint32_t value) {
    header(group, element, "UL", 4);
    put32(value);
  }
  void binary(uint16_t group, uint16_t element, const char* vr, const uint8_t* data, std::size_t size) {
    // The declared length already counts the pad byte that is appended below.
    header(group, element, vr, size + size % 2);
    bytes.insert(bytes.end(), data, data + size);
    if (size % 2) bytes.push_back(0);
  }

 private:
  void put16(uint16_t v) { bytes.push_back(uint8_t(v)), bytes.push_back(uint8_t(v >> 8)); }
  void put32(uint32_t v) { put16(uint16_t(v)), put16(uint16_t(v >> 16)); }
  // Layout: group and element little endian, then two VR characters, then a 2-byte length; the
  // long VRs instead take two zero bytes and a 4-byte length, which pixel data of more than 65535
  // bytes needs.
  void header(uint16_t group, uint16_t element, const char* vr, std::size_t size) {
    put16(group);
    put16(element);
    bytes.push_back(uint8_t(vr[0]));
    bytes.push_back(uint8_t(vr[1]));
    static const char* long_vrs[] = {"OB", "OW", "OF", "SQ", "UT", "UN"};
    bool long_form = false;
    for (const char* l : long_vrs) long_form |= std::strcmp(l, vr) == 0;
    if (long_form) {
      put16(0);
      put32(uint32_t(size));
    } else {
      put16(uint16_t(size));
    }
  }
};

std::string patient_name(uint64_t seed) {
  static const char* family[] = {"Testcase", "Phantom", "Synthetic", "Modelle", "Probe", "Muster"};
  static const char* given[] = {"Ada", "Bruno", "Clara", "Dario", "Edda", "Fenna", "Gil", "Hana"};
  // The family and given parts are chosen by the seed and joined by the PN component separator ^.
  return std::string(family[mix64(seed) % 6]) + "^" + given[mix64(seed + 1) % 8];
}

struct SeriesIdentity {
  std::string study, series, frame, name, id;
};

std::vector<uint8_t> meta_group(const std::string& instance, bool deflate) {
  Writer meta;
  // File meta information version bytes 00 01.
  const uint8_t version[2] = {0, 1};
  meta.binary(0x0002, 0x0001, "OB", version, 2);
  meta.text(0x0002, 0x0002, "UI", kCtImageStorage);
  meta.text(0x0002, 0x0003, "UI", instance);
  // The meta group is always explicit VR little endian; only this UID tells readers that the data
  // set after it is deflated.
  meta.text(0x0002, 0x0010, "UI", deflate ? kDeflated : kExplicitLittle);
  meta.text(0x0002, 0x0012, "UI", kImplementationUid);
  meta.text(0x0002, 0x0013, "SH", "VELTRANE_PHANTOM");
  Writer out;
  // The group length (0002,0000) must come first but counts the bytes that follow it, so the
  // elements are built in a separate writer and measured before being appended.
  out.u32(0x0002, 0x0000, uint32_t(meta.bytes.size()));
  out.bytes.insert(out.bytes.end(), meta.bytes.begin(), meta.bytes.end());
  return out.bytes;
}

std::vector<uint8_t> data_set(const Scan& scan, const Options& o, const SeriesIdentity& id,
                              const std::string& instance, uint32_t z) {
  const Volume& v = scan.ct;
  Writer w;
  double zpos = v.origin[2] + v.spacing[2] * z;
  w.text(0x0008, 0x0005, "CS", "ISO_IR 100");
  w.text(0x0008, 0x0008, "CS", "ORIGINAL\\PRIMARY\\AXIAL");
  w.text(0x0008, 0x0016, "UI", kCtImageStorage);
  w.text(0x0008, 0x0018, "UI", instance);
  w.text(0x0008, 0x0020, "DA", "20260101");
  w.text(0x0008, 0x0030, "TM", "090000");
  w.text(0x0008, 0x0050, "SH", "");
  w.text(0x0008, 0x0060, "CS", "CT");
  w.text(0x0008, 0x0070, "LO", "Veltrane phantom generator");
  w.text(0x0008, 0x0090, "PN", "");
  w.text(0x0008, 0x103E, "LO", "Synthetic jaw CBCT, seed " + std::to_string(o.seed));
  w.text(0x0010, 0x0010, "PN", id.name);
  w.text(0x0010, 0x0020, "LO", id.id);
  w.text(0x0010, 0x0030, "DA", "");
  w.text(0x0010, 0x0040, "CS", "O");
  w.text(0x0018, 0x0050, "DS", decimal(v.spacing[2]));
  w.text(0x0018, 0x0060, "DS", "90");
  w.text(0x0018, 0x0088, "DS", decimal(v.spacing[2]));
  w.text(0x0020, 0x000D, "UI", id.study);
  w.text(0x0020, 0x000E, "UI", id.series);
  w.text(0x0020, 0x0010, "SH", "1");
  w.text(0x0020, 0x0011, "IS", "1");
  // Instance numbers start at 1 for slice z = 0.
  w.text(0x0020, 0x0013, "IS", std::to_string(z + 1));
  // The image position is the grid origin in x and y at this slice's z; the orientation puts rows
  // along +x and columns along +y.
  w.text(0x0020, 0x0032, "DS", decimal(v.origin[0]) + "\\" + decimal(v.origin[1]) + "\\" + decimal(zpos));
  w.text(0x0020, 0x0037, "DS", "1\\0\\0\\0\\1\\0");
  w.text(0x0020, 0x0052, "UI", id.frame);
  w.text(0x0020, 0x1040, "LO", "");
  w.text(0x0020, 0x1041, "DS", decimal(zpos));
  w.u16(0x0028, 0x0002, 1);
  w.text(0x0028, 0x0004, "CS", "MONOCHROME2");
  // Rows are dims[1] and columns are dims[0], because x varies fastest.
  w.u16(0x0028, 0x0010, uint16_t(v.dims[1]));
  w.u16(0x0028, 0x0011, uint16_t(v.dims[0]));
  // Pixel spacing lists the row spacing (y) first, then the column spacing (x).
  w.text(0x0028, 0x0030, "DS", decimal(v.spacing[1]) + "\\" + decimal(v.spacing[0]));
  // 16 bits allocated, 12 stored, high bit 11, unsigned pixels.
  w.u16(0x0028, 0x0100, 16);
  w.u16(0x0028, 0x0101, 12);
  w.u16(0x0028, 0x0102, 11);
  w.u16(0x0028, 0x0103, 0);
  w.text(0x0028, 0x1050, "DS", "800");
  w.text(0x0028, 0x1051, "DS", "4000");
  // Intercept -1024 with slope 1 undoes the offset added below, so stored 2024 reads back as 1000
  // HU.
  w.text(0x0028, 0x1052, "DS", "-1024");
  w.text(0x0028, 0x1053, "DS", "1");
  w.text(0x0028, 0x1054, "LO", "HU");
  std::size_t plane = std::size_t(v.dims[0]) * v.dims[1];
  std::vector<uint8_t> pixels(plane * 2);
  for (std::size_t i = 0; i < plane; ++i) {
    // The offset makes -1024 HU store as 0 and 3071 HU as 4095.
    uint16_t stored = uint16_t(v.voxels[z * plane + i] + 1024);  // 0 … 4095, 12 bits
    pixels[2 * i] = uint8_t(stored);
    pixels[2 * i + 1] = uint8_t(stored >> 8);
  }
  w.binary(0x7FE0, 0x0010, "OW", pixels.data(), pixels.size());
  return w.bytes;
}

std::vector<uint8_t> raw_deflate(const std::vector<uint8_t>& data) {
  z_stream stream{};
  // Negative window bits make zlib write raw deflate data with no zlib header or checksum, the
  // form the deflated transfer syntax uses.
  deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // A deflateBound-sized buffer lets the single Z_FINISH call below complete the stream.
  std::vector<uint8_t> out(deflateBound(&stream, uLong(data.size())));
  stream.next_in = const_cast<uint8_t*>(data.data());
  stream.avail_in = uInt(data.size());
  stream.next_out = out.data();
  stream.avail_out = uInt(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (out.size() % 2) out.push_back(0);  // data sets keep an even length
  return out;
}

}  // namespace

std::vector<std::vector<uint8_t>> dicom_series(const Scan& scan, const Anatomy& a) {
  const Options& o = a.options;
  SeriesIdentity id{uid_for(o.seed, 1), uid_for(o.seed, 2), uid_for(o.seed, 3), patient_name(o.seed),
                    "VTP-" + std::to_string(o.seed)};
  uint32_t slices = scan.ct.dims[2];
  // Each slice's file is built from read-only shared inputs, so the slices can be made
  // independently.
  return parallel_map<std::vector<uint8_t>>(slices, [&](std::size_t z) {
    // Instance roles start at 1000 + z and stay clear of roles 1 to 3, which the study, series and
    // frame use.
    std::string instance = uid_for(o.seed, 1000 + z);
    // A 128-byte zero preamble followed by "DICM", the Part 10 file prefix.
    std::vector<uint8_t> file(128, 0);
    file.insert(file.end(), {'D', 'I', 'C', 'M'});
    auto meta = meta_group(instance, o.deflate);
    file.insert(file.end(), meta.begin(), meta.end());
    auto body = data_set(scan, o, id, instance, uint32_t(z));
    // Only the data set is compressed; the preamble and the meta group stay as written.
    if (o.deflate) body = raw_deflate(body);
    file.insert(file.end(), body.begin(), body.end());
    return file;
  });
}

}  // namespace vt::phantom
