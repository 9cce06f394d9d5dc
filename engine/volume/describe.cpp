// The volume description and fingerprint.
#include "volume/describe.h"

#include <algorithm>
#include <cstdio>

#include "base/json.h"

namespace vt {

namespace {

constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;
constexpr std::size_t kFingerprintSamples = 1000000;

// Xors the byte in before multiplying by the prime, the FNV-1a order.
uint64_t mix_byte(uint64_t hash, uint8_t byte) { return (hash ^ byte) * kFnvPrime; }

template <class Numbers>
std::string json_array(const Numbers& numbers) {
  std::string out = "[";
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i) out += ',';
    out += json_num(double(numbers[i]));
  }
  return out + "]";
}

std::string json_axes(const std::array<Vec3, 3>& axes) {
  return "[" + json_array(axes[0]) + "," + json_array(axes[1]) + "," + json_array(axes[2]) + "]";
}

std::string json_strings(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i) out += ',';
    out += json_str(texts[i]);
  }
  return out + "]";
}

}  // namespace

uint64_t fingerprint(const Volume& volume) {
  uint64_t hash = kFnvOffset;
  for (uint32_t dim : volume.dims)
    for (int b = 0; b < 8; ++b) hash = mix_byte(hash, uint8_t(uint64_t(dim) >> (8 * b)));
  std::size_t count = volume.voxels.size();
  // Sets the sampling stride: 2.5 million voxels give a step of 2, hashing voxels 0, 2, 4 and on;
  // below 2 million voxels every voxel is hashed.
  std::size_t step = std::max<std::size_t>(count / kFingerprintSamples, 1);
  for (std::size_t i = 0; i < count; i += step) {
    // The voxel is taken as unsigned so a negative value gives its two's-complement bytes, low
    // byte then high.
    auto bits = uint16_t(volume.voxels[i]);
    hash = mix_byte(mix_byte(hash, uint8_t(bits & 0xff)), uint8_t(bits >> 8));
  }
  return hash;
}

std::string fingerprint_text(const Volume& volume) {
  char text[17];
  // Sixteen hex digits plus the terminator fill the 17-byte buffer exactly.
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(fingerprint(volume)));
  return text;
}

std::string describe(const Volume& volume, uint32_t bin_factor) {
  JsonObject json;
  json.raw("dims", json_array(volume.dims))
      .raw("spacing", json_array(volume.spacing))
      .raw("origin", json_array(volume.origin))
      .raw("axes", json_axes(volume.axes))
      .num("huMin", volume.hu_min)
      .num("huMax", volume.hu_max)
      .str("modality", volume.modality)
      .str("studyDate", volume.study_date)
      .str("patientName", volume.patient_name)
      .str("seriesUid", volume.series_uid)
      .str("fingerprint", fingerprint_text(volume))
      .raw("warnings", json_strings(volume.warnings));
  // "reduced" appears only when the bin factor is above 1.
  if (bin_factor > 1) json.num("reduced", bin_factor);
  return json.finish();
}

}  // namespace vt
