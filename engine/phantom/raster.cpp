// Sampling the anatomy on the CT grid: tissue grey values with texture, partial-volume blur,
// noise, metal streaks and the reconstructed cylinder, plus the label volume.
#include <algorithm>
#include <cmath>

#include "base/pool.h"
#include "phantom/phantom.h"
#include "phantom/random.h"
#include "phantom/tissue.h"

namespace vt::phantom {

namespace {

constexpr double kOutsideField = -1000;  // what the scanner writes outside its cylinder
// The stored range holds 4096 values, from -1024 to 3071, and finish clamps every voxel into it
// before rounding to int16.
constexpr double kLowest = -1024, kHighest = 3071;

// Mean grey value of each material with its texture (trabecular pattern in cancellous bone).
double grey_of(Material m, const Vec3& p, uint64_t seed) {
  // Each material's texture uses its own seed offset, seed + 1 to seed + 6, so the patterns of
  // different tissues are independent. value_noise lies in [-1, 1], so cancellous bone, for
  // instance, spans 460 ± 240.
  switch (m) {
    case Material::Air: return -1000;
    case Material::Soft: return 45 + 20 * value_noise(seed + 1, p, 5.0);
    case Material::Cancellous:
      return 460 + 170 * value_noise(seed + 2, p, 0.9) + 70 * value_noise(seed + 3, p, 0.45);
    case Material::Cortical: return 1550 + 150 * value_noise(seed + 4, p, 2.5);
    case Material::Dentin: return 2000 + 50 * value_noise(seed + 5, p, 1.5);
    case Material::Enamel: return 2750 + 60 * value_noise(seed + 6, p, 1.0);
    case Material::Pulp: return 80;
    // This is 5071, well above kHighest, so a crown's core still clamps to 3071 after the blur has
    // spread it out.
    case Material::Metal: return kHighest + 2000;
  }
  // Reached only if m holds none of the listed enumerators.
  return 0;
}

Volume empty_grid(const Options& o) {
  Volume v;
  uint32_t across = uint32_t(std::ceil(o.fov_diameter / o.voxel));
  uint32_t up = uint32_t(std::ceil(o.fov_height / o.voxel));
  v.dims = {across, across, up};
  v.spacing = {o.voxel, o.voxel, o.voxel};
  // Puts the voxel centres symmetric about the axis: 240 voxels of 0.5 mm give an origin of -59.75
  // and a last centre at +59.75.
  for (int i = 0; i < 3; ++i) v.origin[i] = -0.5 * o.voxel * double(v.dims[i] - 1);
  v.modality = "CT";
  return v;
}

Vec3 position(const Volume& v, std::size_t x, std::size_t y, std::size_t z) {
  return {v.origin[0] + v.spacing[0] * double(x), v.origin[1] + v.spacing[1] * double(y),
          v.origin[2] + v.spacing[2] * double(z)};
}

// Tissue of every voxel centre: base grey values and labels, slice by slice in parallel.
void sample_tissue(const Anatomy& a, const Volume& v, std::vector<float>& grey, Scan& scan) {
  TissueModel model(a);
  std::size_t nx = v.dims[0], ny = v.dims[1];
  double reach = 0.5 * a.options.fov_diameter + 2 * a.options.voxel;  // a margin for the blur
  // Each slice writes only its own indices, so no two threads write the same element.
  parallel_for(v.dims[2], 1, [&](std::size_t begin, std::size_t end) {
    for (std::size_t z = begin; z < end; ++z)
      for (std::size_t y = 0; y < ny; ++y)
        for (std::size_t x = 0; x < nx; ++x) {
          Vec3 grid_point = position(v, x, y, z);
          std::size_t i = v.index(x, y, z);
          // Voxels beyond reach get air and keep the zero labels that resize gave them. The
          // two-voxel margin past the cylinder gives the blur real tissue at the cylinder's rim.
          if (std::hypot(grid_point[0], grid_point[1]) > reach) {
            grey[i] = float(kOutsideField);
            continue;
          }
          // Tissue and texture are evaluated in the anatomy's frame, so the patterns stay fixed to
          // the anatomy rather than to the grid.
          Vec3 p = a.to_patient.unapply(grid_point);
          Tissue t = model.at(p);
          grey[i] = float(grey_of(t.material, p, a.options.seed));
          scan.labels[i] = t.label;
          scan.teeth[i] = t.tooth;
        }
  });
}

// Separable Gaussian blur along one axis of the grid.
void blur_axis(std::vector<float>& data, const Volume& v, int axis, double sigma) {
  // The kernel reaches three sigma either side. At 0.5 mm voxels sigma is 0.7, so the radius is 3
  // and there are 7 taps. The taps are normalised to sum 1, so flat regions keep their value.
  int radius = int(std::ceil(3 * sigma));
  std::vector<double> kernel(2 * radius + 1);
  double sum = 0;
  for (int k = -radius; k <= radius; ++k) sum += kernel[k + radius] = std::exp(-0.5 * k * k / (sigma * sigma));
  for (double& w : kernel) w /= sum;
  std::size_t n[3] = {v.dims[0], v.dims[1], v.dims[2]};
  // These are the strides of an x-fastest layout. a1 and a2 are the two other axes, and line l
  // starts at (l mod n[a1], l div n[a1]) in them.
  std::size_t stride[3] = {1, n[0], n[0] * n[1]};
  int a1 = (axis + 1) % 3, a2 = (axis + 2) % 3;
  std::size_t lines = n[a1] * n[a2], len = n[axis];
  parallel_for(lines, 64, [&](std::size_t begin, std::size_t end) {
    // Each line is copied first, so the convolution reads unblurred values while it writes back in
    // place.
    std::vector<float> line(len);
    for (std::size_t l = begin; l < end; ++l) {
      std::size_t start = (l % n[a1]) * stride[a1] + (l / n[a1]) * stride[a2];
      for (std::size_t i = 0; i < len; ++i) line[i] = data[start + i * stride[axis]];
      for (std::size_t i = 0; i < len; ++i) {
        double acc = 0;
        for (int k = -radius; k <= radius; ++k) {
          // Clamping repeats the edge sample beyond both ends of the line.
          long j = std::clamp(long(i) + k, 0L, long(len) - 1);
          acc += kernel[k + radius] * line[std::size_t(j)];
        }
        data[start + i * stride[axis]] = float(acc);
      }
    }
  });
}

// Bright and dark rays from a metal crown across the axial slices it lies in.
void add_streaks(std::vector<float>& grey, const Volume& v, const Anatomy& a, const Tooth& t) {
  // This is the crown's midpoint along its axis, carried into grid coordinates. The streaks reach
  // half a crown height plus 1 mm above and below it.
  Vec3 centre = a.to_patient.apply(t.cej + t.axis * (0.5 * t.crown_height));
  double half = 0.5 * t.crown_height + 1;
  // The generator is seeded only from the options, so the rays are the same on any thread count.
  Random random(a.options.seed ^ 0x57EA4ull);
  std::vector<std::pair<double, double>> rays(18);
  for (auto& [angle, strength] : rays)
    angle = random.between(-M_PI, M_PI), strength = random.between(-900, 700);
  parallel_for(v.dims[2], 1, [&](std::size_t begin, std::size_t end) {
    for (std::size_t z = begin; z < end; ++z) {
      double dz = v.origin[2] + v.spacing[2] * double(z) - centre[2];
      if (std::abs(dz) > half) continue;
      // The fade is 1 on the centre's slice and falls to 0 at ±half.
      double fade = 1 - (dz / half) * (dz / half);
      for (std::size_t y = 0; y < v.dims[1]; ++y)
        for (std::size_t x = 0; x < v.dims[0]; ++x) {
          Vec3 p = position(v, x, y, z);
          double dx = p[0] - centre[0], dy = p[1] - centre[1], r = std::hypot(dx, dy);
          // Voxels within 5 mm of the crown's axis get no streaks.
          if (r < 5) continue;
          double theta = std::atan2(dy, dx), sum = 0;
          for (const auto& [angle, strength] : rays) {
            // The angular distance is wrapped into [-π, π]. Multiplied by r it becomes the arc
            // length to the ray, so the Gaussian below has a variance of 0.64 mm².
            double d = std::remainder(theta - angle, 2 * M_PI);
            sum += strength * std::exp(-0.5 * d * d * r * r / 0.64);  // rays about 0.8 mm wide
          }
          // Rays weaken with distance; at r = 40 mm the factor is about 0.37.
          grey[v.index(x, y, z)] += float(sum * fade * std::exp(-r / 40));
        }
    }
  });
}

// Noise, the reconstructed cylinder and the stored range.
void finish(Scan& scan, const std::vector<float>& grey, const Options& o) {
  Volume& v = scan.ct;
  double radius = 0.5 * o.fov_diameter;  // the grid is centred on the cylinder's axis
  // Only the voxels are sized here; render has already sized the label vectors.
  v.voxels.resize(v.voxel_count());
  parallel_for(v.dims[2], 1, [&](std::size_t begin, std::size_t end) {
    for (std::size_t z = begin; z < end; ++z)
      for (std::size_t y = 0; y < v.dims[1]; ++y)
        for (std::size_t x = 0; x < v.dims[0]; ++x) {
          std::size_t i = v.index(x, y, z);
          Vec3 p = position(v, x, y, z);
          double value = kOutsideField;
          // Noise is drawn per voxel index, so it does not depend on how slices are shared among
          // threads. Voxels outside the cylinder lose the labels that the margin in sample_tissue
          // gave them, and take kOutsideField without noise.
          if (std::hypot(p[0], p[1]) <= radius)
            value = grey[i] + o.noise * gaussian_at(o.seed, i);
          else
            scan.labels[i] = scan.teeth[i] = 0;
          // Clamped first, then rounded to the nearest integer, so a metal core of 5071 stores
          // 3071.
          v.voxels[i] = int16_t(std::lround(std::clamp(value, kLowest, kHighest)));
        }
  });
  // The stored minimum and maximum come from the final voxels, after noise and clamping.
  auto [low, high] = std::minmax_element(v.voxels.begin(), v.voxels.end());
  v.hu_min = *low;
  v.hu_max = *high;
}

}  // namespace

// The order matters. Streaks are added after the blur so they stay sharp, and noise comes last in
// finish so it is not blurred. Labels are never blurred.
Scan render(const Anatomy& a) {
  Scan scan;
  scan.ct = empty_grid(a.options);
  const Volume& v = scan.ct;
  std::vector<float> grey(v.voxel_count());
  scan.labels.resize(v.voxel_count());
  scan.teeth.resize(v.voxel_count());
  sample_tissue(a, v, grey, scan);
  // Sigma is in voxels: 0.35 / 0.5 = 0.7.
  double sigma = 0.35 / a.options.voxel;  // scanner blur of about 0.35 mm
  // Three one-dimensional passes make the separable three-dimensional Gaussian.
  for (int axis = 0; axis < 3; ++axis) blur_axis(grey, v, axis, sigma);
  for (const Tooth& t : a.teeth)
    if (t.metal) add_streaks(grey, v, a, t);
  finish(scan, grey, a.options);
  return scan;
}

}  // namespace vt::phantom
