// The NIfTI-1 header for an 8-bit label volume; LPS patient coordinates become the format's RAS
// by negating x and y.
#include "tools/nifti.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vt::tool {

namespace {

constexpr int kHeaderSize = 348;
constexpr float kVoxelOffset = 352;  // header plus the 4-byte extension flag
constexpr int16_t kUint8 = 2, kScannerFrame = 1;
constexpr char kUnitsMm = 2;

template <class T>
void put(std::vector<uint8_t>& out, std::size_t at, T value) {
  std::memcpy(out.data() + at, &value, sizeof value);
}

struct Quaternion {
  double b, c, d, qfac;
};

// The quaternion of a rotation given by its columns (nifti_mat44_to_quatern for an orthonormal
// matrix): a negative determinant is carried by qfac = -1 on the third column.
Quaternion quaternion_of(double r[3][3]) {
  const double det = r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) -
                     r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
                     r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
  double qfac = 1;
  if (det < 0) {
    qfac = -1;
    for (int i = 0; i < 3; ++i) r[i][2] = -r[i][2];
  }
  double a = r[0][0] + r[1][1] + r[2][2] + 1, b, c, d;
  if (a > 0.5) {
    a = 0.5 * std::sqrt(a);
    b = 0.25 * (r[2][1] - r[1][2]) / a;
    c = 0.25 * (r[0][2] - r[2][0]) / a;
    d = 0.25 * (r[1][0] - r[0][1]) / a;
  } else {
    const double xd = 1 + r[0][0] - (r[1][1] + r[2][2]), yd = 1 + r[1][1] - (r[0][0] + r[2][2]),
                 zd = 1 + r[2][2] - (r[0][0] + r[1][1]);
    if (xd > 1) {
      b = 0.5 * std::sqrt(xd);
      c = 0.25 * (r[0][1] + r[1][0]) / b;
      d = 0.25 * (r[0][2] + r[2][0]) / b;
      a = 0.25 * (r[2][1] - r[1][2]) / b;
    } else if (yd > 1) {
      c = 0.5 * std::sqrt(yd);
      b = 0.25 * (r[0][1] + r[1][0]) / c;
      d = 0.25 * (r[1][2] + r[2][1]) / c;
      a = 0.25 * (r[0][2] - r[2][0]) / c;
    } else {
      d = 0.5 * std::sqrt(zd);
      b = 0.25 * (r[0][2] + r[2][0]) / d;
      c = 0.25 * (r[1][2] + r[2][1]) / d;
      a = 0.25 * (r[1][0] - r[0][1]) / d;
    }
    if (a < 0) b = -b, c = -c, d = -d;
  }
  return {b, c, d, qfac};
}

}  // namespace

std::vector<uint8_t> nifti_labels(const Volume& grid, std::span<const uint8_t> labels) {
  std::vector<uint8_t> out(std::size_t(kVoxelOffset) + labels.size(), 0);
  put<int32_t>(out, 0, kHeaderSize);
  const int16_t dim[8] = {3, int16_t(grid.dims[0]), int16_t(grid.dims[1]), int16_t(grid.dims[2]), 1, 1, 1, 1};
  for (int i = 0; i < 8; ++i) put<int16_t>(out, 40 + 2 * i, dim[i]);
  out[38] = uint8_t('r');  // regular
  put<int16_t>(out, 70, kUint8);
  put<int16_t>(out, 72, 8);  // bits per voxel
  // Columns of the RAS rotation: each grid axis with x and y negated.
  double rotation[3][3];
  const double ras[3] = {-1, -1, 1};
  for (int axis = 0; axis < 3; ++axis)
    for (int row = 0; row < 3; ++row) rotation[row][axis] = ras[row] * grid.axes[axis][row];
  const Quaternion q = quaternion_of(rotation);
  const float pixdim[8] = {float(q.qfac), float(grid.spacing[0]), float(grid.spacing[1]), float(grid.spacing[2]), 1, 1, 1, 1};
  for (int i = 0; i < 8; ++i) put<float>(out, 76 + 4 * i, pixdim[i]);
  put<float>(out, 108, kVoxelOffset);
  put<float>(out, 112, 1.0f);  // scale slope
  put<float>(out, 124, 48.0f);  // display range: the highest tooth number
  out[123] = uint8_t(kUnitsMm);
  const char description[] = "Veltrane segmentation labels";
  std::memcpy(out.data() + 148, description, sizeof description);
  put<int16_t>(out, 252, kScannerFrame);  // qform
  put<int16_t>(out, 254, kScannerFrame);  // sform
  put<float>(out, 256, float(q.b));
  put<float>(out, 260, float(q.c));
  put<float>(out, 264, float(q.d));
  for (int row = 0; row < 3; ++row) put<float>(out, 268 + 4 * row, float(ras[row] * grid.origin[row]));
  for (int row = 0; row < 3; ++row) {
    for (int axis = 0; axis < 3; ++axis)
      put<float>(out, 280 + 16 * row + 4 * axis, float(ras[row] * grid.axes[axis][row] * grid.spacing[axis]));
    put<float>(out, 280 + 16 * row + 12, float(ras[row] * grid.origin[row]));
  }
  std::memcpy(out.data() + 344, "n+1\0", 4);
  std::copy(labels.begin(), labels.end(), out.begin() + std::ptrdiff_t(kVoxelOffset));
  return out;
}

}  // namespace vt::tool
