// Exact Euclidean distance transform: squared distances to the nearest unset cell by lower
// envelopes of parabolas, one axis after the other (Felzenszwalb and Huttenlocher).
#include <cmath>
#include <limits>

#include "base/pool.h"
#include "segment/segment.h"

namespace vt {

namespace {

constexpr float kFar = std::numeric_limits<float>::infinity();

// One line: f holds squared distances so far (0 at unset cells, +inf where unknown); d gets
// min over q of f[q] + (w (p - q))^2.
void envelope(const std::vector<float>& f, std::vector<float>& d, double w2, std::vector<int>& v,
              std::vector<double>& z) {
  const int n = int(f.size());
  int k = -1;
  for (int q = 0; q < n; ++q) {
    if (std::isinf(f[q])) continue;
    const double fq = f[q] + w2 * double(q) * q;
    while (k >= 0) {
      const int r = v[k];
      const double s = (fq - (f[r] + w2 * double(r) * r)) / (2 * w2 * double(q - r));
      if (s > z[k]) break;
      --k;
    }
    ++k;
    v[k] = q;
    z[k] = k == 0 ? -std::numeric_limits<double>::infinity()
                  : (fq - (f[v[k - 1]] + w2 * double(v[k - 1]) * v[k - 1])) / (2 * w2 * double(q - v[k - 1]));
  }
  if (k < 0) {
    std::fill(d.begin(), d.end(), kFar);
    return;
  }
  int j = 0;
  for (int q = 0; q < n; ++q) {
    while (j < k && z[j + 1] < q) ++j;
    const double dq = double(q - v[j]);
    d[q] = float(w2 * dq * dq + f[v[j]]);
  }
}

}  // namespace

std::vector<float> distance_squared(const std::vector<uint8_t>& set, const std::array<uint32_t, 3>& dims,
                                    const Vec3& step) {
  std::vector<float> out(set.size());
  for (std::size_t i = 0; i < set.size(); ++i) out[i] = set[i] ? kFar : 0.0f;
  const std::size_t n[3] = {dims[0], dims[1], dims[2]};
  const std::size_t stride[3] = {1, n[0], n[0] * n[1]};
  for (int axis = 0; axis < 3; ++axis) {
    const int a1 = (axis + 1) % 3, a2 = (axis + 2) % 3;
    const std::size_t lines = n[a1] * n[a2], length = n[axis];
    const double w2 = step[axis] * step[axis];
    parallel_for(lines, 64, [&](std::size_t begin, std::size_t end) {
      std::vector<float> f(length), d(length);
      std::vector<int> v(length);
      std::vector<double> z(length + 1);
      for (std::size_t l = begin; l < end; ++l) {
        const std::size_t start = (l % n[a1]) * stride[a1] + (l / n[a1]) * stride[a2];
        bool any = false;
        for (std::size_t i = 0; i < length; ++i) {
          f[i] = out[start + i * stride[axis]];
          any = any || f[i] != 0;
        }
        if (!any) continue;
        envelope(f, d, w2, v, z);
        for (std::size_t i = 0; i < length; ++i) out[start + i * stride[axis]] = d[i];
      }
    });
  }
  return out;
}

}  // namespace vt
