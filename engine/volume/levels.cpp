// levels: tissue peak, contrast and top level from a coarse histogram.
#include "volume/levels.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vt {

namespace {

constexpr int kBinWidth = 10;
constexpr std::size_t kVoxelStep = 7;
constexpr int kAirLimit = -500;

std::vector<uint64_t> coarse_histogram(const Volume& volume) {
  int low = volume.hu_min;
  // One 10 HU bin per step from hu_min: a minimum of −1024 and a maximum of 3071 give 4095 / 10 +
  // 1 = 410 bins. An empty volume, whose minimum lies above its maximum, gets one bin.
  std::size_t bins = volume.hu_max >= low ? std::size_t((volume.hu_max - low) / kBinWidth) + 1 : 1;
  std::vector<uint64_t> counts(bins, 0);
  for (std::size_t i = 0; i < volume.voxels.size(); i += kVoxelStep) {
    int v = volume.voxels[i];
    if (v <= kAirLimit) continue;
    // The max with 0 and the min with bins − 1 keep the index in range for any value outside
    // hu_min…hu_max.
    std::size_t bin = std::size_t(std::max(v - low, 0) / kBinWidth);
    ++counts[std::min(bin, bins - 1)];
  }
  return counts;
}

// The highest bin at which the count from the top reaches `share` of all counted voxels.
std::size_t level_from_top(const std::vector<uint64_t>& counts, uint64_t total, double share) {
  uint64_t so_far = 0;
  // Walks down from the highest bin: with share 0.01 and 1000 counted voxels, it returns the first
  // bin at which at least 10 voxels lie at or above it.
  for (std::size_t bin = counts.size(); bin-- > 0;) {
    so_far += counts[bin];
    if (double(so_far) >= share * double(total)) return bin;
  }
  return 0;
}

}  // namespace

Levels levels(const Volume& volume) {
  auto counts = coarse_histogram(volume);
  uint64_t total = 0;
  for (uint64_t c : counts) total += c;
  double base = volume.hu_min;
  std::size_t fullest = 0;
  for (std::size_t bin = 0; bin < counts.size(); ++bin)
    if (counts[bin] >= counts[fullest]) fullest = bin;
  Levels out;
  // A range narrower than one bin puts the peak at hu_min.
  out.peak = volume.hu_max - volume.hu_min < kBinWidth ? base : base + kBinWidth * double(fullest);
  double level99 = base + kBinWidth * double(level_from_top(counts, total, 0.01));
  out.top = base + kBinWidth * double(level_from_top(counts, total, 0.002));
  double contrast = level99 - out.peak;
  // A NaN contrast falls back to 100.
  out.contrast = std::isnan(contrast) ? 100 : std::max(contrast, 100.0);
  return out;
}

}  // namespace vt
