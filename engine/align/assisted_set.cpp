// Several scans placed together: each on its own jaw's arch, then every other scan climbed from
// the best-placed one, so a scan whose arch is missing can ride on its partner.
#include "align/align.h"
#include "base/pool.h"

namespace vt {

std::vector<std::optional<Scored>> assisted_set(const Volume& volume, std::span<const ScanSurface> scans,
                                                std::span<const std::optional<Target>> targets) {
  // Scans one after another: each search spreads its own trials over the pool.
  std::vector<std::optional<Scored>> placed(scans.size());
  for (std::size_t i = 0; i < scans.size(); ++i)
    if (targets[i]) placed[i] = assisted(volume, scans[i], *targets[i]);
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < placed.size(); ++i)
    if (placed[i] && (!best || placed[i]->score >= placed[*best]->score)) best = i;
  if (!best) return placed;
  const Rigid seed = placed[*best]->pose;
  const auto seeded = parallel_map<std::optional<Scored>>(scans.size(), [&](std::size_t i) -> std::optional<Scored> {
    if (i == *best) return std::nullopt;
    return settle(volume, Oriented::thin(scans[i].positions, scans[i].normals, 4000), seed);
  });
  for (std::size_t i = 0; i < scans.size(); ++i)
    if (seeded[i] && (!placed[i] || seeded[i]->score > placed[i]->score)) placed[i] = seeded[i];
  return placed;
}

}  // namespace vt
