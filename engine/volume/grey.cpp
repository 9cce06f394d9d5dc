// to_u8 and histogram.
#include "volume/grey.h"

#include <algorithm>
#include <cmath>

#include "base/pool.h"
#include "volume/slices.h"

namespace vt {

namespace {

struct ByteMap {
  float low, scale;

  // Values below low map to 0, and values at or above low + difference map to 255. std::clamp
  // passes NaN through, so NaN is checked afterwards and sent to 0. Adding 0.5 before flooring
  // rounds half up: 127.5 becomes 128.
  uint8_t operator()(float value) const {
    float mapped = std::clamp(scale * (value - low), 0.0f, 255.0f);
    if (std::isnan(mapped)) return 0;
    return uint8_t(std::floor(mapped + 0.5f));
  }
};

// For low = −1000 and high = 1000 the scale is 255 / 2000, so 0 HU maps to 127.5, which rounds to
// 128.
ByteMap byte_map(double low, double high) {
  double difference = high - low;
  if (!(difference >= 1)) difference = 1;  // also NaN
  return {float(low), 255.0f / float(difference)};
}

// Ceiling division: 513 voxels with stride 4 give 129 blocks, the last covering a single voxel.
uint32_t blocks(uint32_t size, uint32_t stride) { return (size + stride - 1) / stride; }

// Mean of the block of output voxel (x, y, z), single precision.
float block_mean(const Volume& volume, uint32_t stride, uint32_t x, uint32_t y, uint32_t z) {
  // Edge blocks are cut at the volume's size and the count shrinks with them, so the result stays
  // the mean of the voxels actually present.
  uint32_t x1 = std::min(volume.dims[0], (x + 1) * stride);
  uint32_t y1 = std::min(volume.dims[1], (y + 1) * stride);
  uint32_t z1 = std::min(volume.dims[2], (z + 1) * stride);
  int64_t sum = 0, count = 0;
  for (uint32_t k = z * stride; k < z1; ++k)
    for (uint32_t j = y * stride; j < y1; ++j) {
      const int16_t* row = &volume.voxels[volume.index(0, j, k)];
      for (uint32_t i = x * stride; i < x1; ++i) sum += row[i];
      count += x1 - x * stride;
    }
  return float(sum) / float(count);
}

}  // namespace

Outcome<ByteVolume> to_u8(const Volume& volume, double low, double high, int32_t stride) {
  uint32_t s = uint32_t(std::max(stride, 1));
  ByteVolume out;
  out.dims = {blocks(volume.dims[0], s), blocks(volume.dims[1], s), blocks(volume.dims[2], s)};
  uint64_t count = uint64_t(out.dims[0]) * out.dims[1] * out.dims[2];
  if (!can_allocate(count)) return "Not enough memory.";
  out.bytes.resize(std::size_t(count));
  ByteMap map = byte_map(low, high);
  std::size_t plane = std::size_t(out.dims[0]) * out.dims[1];
  uint8_t* bytes = out.bytes.data();
  // Each output plane is written by exactly one task, so tasks never share target bytes.
  parallel_for(out.dims[2], 1, [&](std::size_t begin, std::size_t end) {
    for (std::size_t z = begin; z < end; ++z) {
      uint8_t* target = bytes + z * plane;
      if (s == 1) {
        // With stride 1 the output has the volume's dimensions, so output plane z and source plane
        // z start at the same offset z × plane.
        const int16_t* source = &volume.voxels[z * plane];
        for (std::size_t i = 0; i < plane; ++i) target[i] = map(float(source[i]));
        continue;
      }
      for (uint32_t y = 0; y < out.dims[1]; ++y)
        for (uint32_t x = 0; x < out.dims[0]; ++x)
          *target++ = map(block_mean(volume, s, x, y, uint32_t(z)));
    }
  });
  return out;
}

std::array<uint32_t, kHistogramBins> histogram(const Volume& volume) {
  // Maps 0…4095 (after adding 1024) onto 0…64. Only the top value, 3071, reaches 64, and the min
  // below folds it into bin 63. For example, 0 HU gives 1024 × 64 / 4095 ≈ 16.004, which is bin
  // 16.
  const float factor = 64.0f / 4095.0f;
  // Each chunk of 1 << 20 voxels is counted into its own array without locking, and the arrays are
  // summed afterwards.
  auto bounds = range_bounds(volume.voxels.size(), 1 << 20);
  std::vector<std::array<uint32_t, kHistogramBins>> partial(bounds.size() - 1);
  parallel_chunks(partial.size(), [&](std::size_t r) {
    auto& counts = partial[r];
    counts.fill(0);
    for (std::size_t i = bounds[r]; i < bounds[r + 1]; ++i) {
      int v = volume.voxels[i];
      if (v < -1024 || v >= 3072) continue;
      int bin = int(std::floor(float(v + 1024) * factor));
      ++counts[std::min(bin, kHistogramBins - 1)];
    }
  });
  std::array<uint32_t, kHistogramBins> total{};
  for (const auto& counts : partial)
    for (int b = 0; b < kHistogramBins; ++b) total[b] += counts[b];
  return total;
}

}  // namespace vt
