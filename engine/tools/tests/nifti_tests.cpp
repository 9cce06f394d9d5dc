#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tools/nifti.h"

using namespace vt;

namespace {

template <typename T>
T at(const std::vector<uint8_t>& bytes, std::size_t offset) {
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

// A grid turned 30° about z and tilted 10° about x, with unequal spacing: the header's sform
// carries every voxel to the RAS mm of its LPS position (x and y negated), the qform's
// quaternion, spacing and qfac give the same matrix, and the voxels follow the 352 header bytes.
TEST(NiftiLabels, BothPlacementsPutEveryVoxelAtItsPatientPosition) {
  Volume grid;
  grid.dims = {4, 3, 2};
  grid.spacing = {0.4, 0.5, 0.7};
  grid.origin = {-12.5, 30.25, 7};
  const double a = M_PI / 6, t = M_PI / 18;
  const Vec3 x{std::cos(a), std::sin(a), 0}, y0{-std::sin(a), std::cos(a), 0};
  const Vec3 y{y0[0] * std::cos(t), y0[1] * std::cos(t), std::sin(t)};
  const Vec3 z{x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2], x[0] * y[1] - x[1] * y[0]};
  grid.axes = {x, y, z};
  std::vector<uint8_t> labels(24);
  for (std::size_t i = 0; i < labels.size(); ++i) labels[i] = uint8_t(i * 2);
  const auto nii = tool::nifti_labels(grid, labels);

  ASSERT_EQ(nii.size(), 352u + labels.size());
  EXPECT_EQ(at<int32_t>(nii, 0), 348);
  EXPECT_EQ(std::memcmp(nii.data() + 344, "n+1\0", 4), 0);
  EXPECT_EQ(at<int16_t>(nii, 40), 3);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(at<int16_t>(nii, 42 + 2 * k), int16_t(grid.dims[k]));
  EXPECT_EQ(at<int16_t>(nii, 70), 2);  // unsigned bytes
  EXPECT_EQ(at<float>(nii, 108), 352.0f);
  EXPECT_EQ(at<int16_t>(nii, 252), 1);
  EXPECT_EQ(at<int16_t>(nii, 254), 1);
  EXPECT_TRUE(std::equal(labels.begin(), labels.end(), nii.begin() + 352));

  // The qform's rotation from its quaternion (a = sqrt(1 - b² - c² - d²)), third column times qfac.
  const double b = at<float>(nii, 256), c = at<float>(nii, 260), d = at<float>(nii, 264);
  const double w = std::sqrt(std::max(0.0, 1 - b * b - c * c - d * d));
  const double qfac = at<float>(nii, 76) < 0 ? -1 : 1;
  const double r[3][3] = {{w * w + b * b - c * c - d * d, 2 * (b * c - w * d), 2 * (b * d + w * c)},
                          {2 * (b * c + w * d), w * w + c * c - b * b - d * d, 2 * (c * d - w * b)},
                          {2 * (b * d - w * c), 2 * (c * d + w * b), w * w + d * d - c * c - b * b}};
  const double ras[3] = {-1, -1, 1};
  for (uint32_t k = 0; k < 2; ++k)
    for (uint32_t j = 0; j < 3; ++j)
      for (uint32_t i = 0; i < 4; ++i) {
        const double index[3] = {double(i), double(j), double(k)};
        for (int row = 0; row < 3; ++row) {
          double patient = grid.origin[row], sform = at<float>(nii, 280 + 16 * row + 12);
          double qform = at<float>(nii, 268 + 4 * row);
          for (int axis = 0; axis < 3; ++axis) {
            patient += grid.axes[axis][row] * grid.spacing[axis] * index[axis];
            sform += at<float>(nii, 280 + 16 * row + 4 * axis) * index[axis];
            qform += r[row][axis] * (axis == 2 ? qfac : 1) * at<float>(nii, 80 + 4 * axis) * index[axis];
          }
          EXPECT_NEAR(sform, ras[row] * patient, 1e-4) << i << " " << j << " " << k << " row " << row;
          EXPECT_NEAR(qform, ras[row] * patient, 1e-4) << i << " " << j << " " << k << " row " << row;
        }
      }
}

}  // namespace
