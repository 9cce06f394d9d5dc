#include "phantom/random.h"

#include <cmath>

namespace vt::phantom {

// The sum of four uniforms, scaled to unit variance: close to normal, and made of plain
// arithmetic, so it does not depend on a platform's mathematical library.
double gaussian_at(uint64_t seed, uint64_t index) {
  uint64_t h = mix64(seed * 0x632BE59BD9B4E019ull + index);
  double sum = 0;
  for (int i = 0; i < 4; ++i) {
    sum += unit_of(h);
    h = mix64(h);
  }
  return (sum - 2.0) * 1.7320508075688772;
}

namespace {
double lattice(uint64_t seed, int64_t i, int64_t j, int64_t k) {
  uint64_t h = mix64(seed ^ mix64(uint64_t(i) * 73856093ull ^ mix64(uint64_t(j) * 19349663ull) ^
                                 (uint64_t(k) * 83492791ull)));
  return unit_of(h) * 2.0 - 1.0;
}
double fade(double t) { return t * t * (3 - 2 * t); }
}  // namespace

double value_noise(uint64_t seed, const Vec3& p, double cell) {
  double x = p[0] / cell, y = p[1] / cell, z = p[2] / cell;
  double fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
  int64_t i = int64_t(fx), j = int64_t(fy), k = int64_t(fz);
  double tx = fade(x - fx), ty = fade(y - fy), tz = fade(z - fz);
  double c[2][2];
  for (int a = 0; a < 2; ++a)
    for (int b = 0; b < 2; ++b) {
      double v0 = lattice(seed, i, j + a, k + b), v1 = lattice(seed, i + 1, j + a, k + b);
      c[a][b] = v0 + (v1 - v0) * tx;
    }
  double y0 = c[0][0] + (c[1][0] - c[0][0]) * ty, y1 = c[0][1] + (c[1][1] - c[0][1]) * ty;
  return y0 + (y1 - y0) * tz;
}

}  // namespace vt::phantom
