// The phantom's random numbers: counter-based, so every value depends only on the seed
// and a position or index, identical on every platform and for any thread count.
#pragma once

#include <cstdint>

#include "phantom/geometry.h"

namespace vt::phantom {

// SplitMix64 finaliser: a well-mixed 64-bit hash of x.
inline uint64_t mix64(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// A uniform number in [0, 1) from a 64-bit hash (53 bits).
inline double unit_of(uint64_t h) { return double(h >> 11) * (1.0 / 9007199254740992.0); }

// A sequential generator for the anatomy's choices.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(mix64(seed ^ 0x5EEDull)) {}
  uint64_t next() { return mix64(state_++); }
  double uniform() { return unit_of(next()); }
  double between(double low, double high) { return low + (high - low) * uniform(); }

 private:
  uint64_t state_;
};

// Noise of mean 0 and variance 1 for one voxel, nearly normal.
double gaussian_at(uint64_t seed, uint64_t index);

// Smooth value noise in [-1, 1] over a lattice of `cell` mm, at point p (mm).
double value_noise(uint64_t seed, const Vec3& p, double cell);

}  // namespace vt::phantom
