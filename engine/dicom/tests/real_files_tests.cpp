// The reader on real public files: every lossless or uncompressed form of one image
// decodes to the same voxels; damaged and cut files give their messages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "dicom/dicom.h"

namespace vt {
namespace {

namespace fs = std::filesystem;

// Root of the DICOM test data: the VELTRANE_TESTDATA environment variable when it is set,
// otherwise the build's VT_DEFAULT_TESTDATA, with "dicom" appended either way. The tests use it
// both for the skip check and to build every file path.
fs::path testdata() {
  const char* set = std::getenv("VELTRANE_TESTDATA");
  return fs::path(set ? set : VT_DEFAULT_TESTDATA) / "dicom";
}

// A file that cannot be opened gives an empty vector rather than an error, which is why the tests
// that read bytes directly assert that the bytes are not empty.
std::vector<uint8_t> load(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

// Skips the whole test, with the path in the message, when the data folder is absent, so a machine
// without the public files still passes.
#define SKIP_WITHOUT(path) \
  if (!fs::exists(path)) GTEST_SKIP() << "test data absent: " << (path)

const char* const kDebian = "pydicom-debian/";
const char* const kData = "pydicom-data/data_store/data/";

// One image stored in several encodings; the first file is the reference that the others are
// compared against.
struct Family {
  std::vector<std::string> files;  // relative to the dicom test data folder
};

// Five families are listed by hand, and the loop below adds ten more.
std::vector<Family> families() {
  std::vector<Family> list = {
      {{std::string(kDebian) + "MR_small.dcm", std::string(kDebian) + "MR_small_implicit.dcm",
        std::string(kDebian) + "MR_small_bigendian.dcm", std::string(kDebian) + "MR_small_expb.dcm",
        std::string(kDebian) + "MR_small_RLE.dcm", std::string(kDebian) + "MR_small_padded.dcm"}},
      {{std::string(kData) + "emri_small.dcm", std::string(kData) + "emri_small_RLE.dcm",
        std::string(kData) + "emri_small_big_endian.dcm"}},
      {{std::string(kData) + "OBXXXX1A.dcm", std::string(kData) + "OBXXXX1A_expb.dcm",
        std::string(kData) + "OBXXXX1A_rle.dcm"}},
      {{std::string(kData) + "SC_rgb.dcm", std::string(kData) + "SC_rgb_expb.dcm", std::string(kDebian) + "SC_rgb_rle.dcm"}},
      {{std::string(kData) + "SC_rgb_16bit_2frame.dcm", std::string(kData) + "SC_rgb_expb_16bit_2frame.dcm",
        std::string(kDebian) + "SC_rgb_rle_16bit_2frame.dcm"}},
  };
  // Each WG04 name gives a pair, its uncompressed form under REF and its RLE form under RLE, so
  // the list ends with fifteen families.
  for (const char* name : {"CT1", "CT2", "MR1", "MR2", "MR3", "MR4", "NM1", "RG3", "US1", "VL1"})
    list.push_back({{std::string("wg04/data/WG04/REF/") + name + "_UNC", std::string("wg04/data/WG04/RLE/") + name + "_RLE"}});
  return list;
}

// Full decode (header_only false) at the given bin. A failed read records a test failure with the
// reader's message but still returns an empty image, so the caller can go on and report the later
// mismatches too.
DicomImage decoded(const fs::path& path, uint32_t bin = 0) {
  auto bytes = load(path);
  DicomRead read = read_dicom(bytes, bin, false);
  EXPECT_TRUE(read.image) << path << ": " << (read.error ? read.error->message() : "");
  return read.image ? *read.image : DicomImage{};
}

TEST(RealFiles, EveryLosslessFormOfAnImageDecodesToTheSameVoxels) {
  SKIP_WITHOUT(testdata());
  for (const auto& family : families()) {
    // Each family is checked unbinned and with bin 2, so binning must also give identical voxels
    // across encodings.
    for (uint32_t bin : {0u, 2u}) {
      SCOPED_TRACE(family.files.front() + " bin " + std::to_string(bin));
      DicomImage reference = decoded(testdata() / family.files.front(), bin);
      ASSERT_FALSE(reference.voxels.empty());
      // One voxel per pixel per frame, e.g. 64 rows by 64 columns by 2 frames must give 8192
      // voxels.
      ASSERT_EQ(reference.voxels.size(), std::size_t(reference.rows) * reference.columns * reference.frames);
      for (std::size_t i = 1; i < family.files.size(); ++i) {
        SCOPED_TRACE(family.files[i]);
        DicomImage other = decoded(testdata() / family.files[i], bin);
        EXPECT_EQ(other.rows, reference.rows);
        EXPECT_EQ(other.columns, reference.columns);
        EXPECT_EQ(other.frames, reference.frames);
        // Compared with == inside EXPECT_TRUE, so a failure reports a mismatch without printing
        // every voxel.
        EXPECT_TRUE(other.voxels == reference.voxels);
      }
    }
  }
}

TEST(RealFiles, AttributesOfAKnownSlice) {
  SKIP_WITHOUT(testdata());
  DicomImage image = decoded(testdata() / kDebian / "CT_small.dcm");
  EXPECT_EQ(image.rows, 128u);
  EXPECT_EQ(image.columns, 128u);
  EXPECT_EQ(image.modality, "CT");
  ASSERT_TRUE(image.position);
  ASSERT_TRUE(image.orientation);
  EXPECT_DOUBLE_EQ((*image.orientation)[0], 1.0);
  EXPECT_GT(image.pixel_spacing[0], 0.0);
  EXPECT_FALSE(image.series_uid.empty());
}

// The messages must match word for word, so any change to a reader message's text must be made
// here as well.
TEST(RealFiles, CutAndDamagedFilesGiveTheirMessages) {
  SKIP_WITHOUT(testdata());
  struct Case {
    std::string file;
    std::string message;
  };
  const Case cases[] = {
      {std::string(kDebian) + "MR_truncated.dcm", "This file ends early; it may be damaged or still copying."},
      {std::string(kDebian) + "no_meta.dcm", "This file is not a DICOM image."},
      {std::string(kDebian) + "rtplan.dcm", "This DICOM file holds no image."},
      {std::string(kDebian) + "JPEG2000.dcm", "Not supported yet: JPEG 2000 images (transfer syntax 1.2.840.10008.1.2.4.91)."},
      {std::string(kData) + "HTJ2K_08_RGB.dcm",
       "Not supported yet: High-Throughput JPEG 2000 images (transfer syntax 1.2.840.10008.1.2.4.203)."},
      {std::string(kDebian) + "SC_rgb_rle_32bit.dcm", "Not supported yet: 32-bit pixels."},
      {std::string(kData) + "liver_deflate.dcm", "Not supported yet: 1-bit pixels."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    auto bytes = load(testdata() / c.file);
    // A missing file would load as empty bytes and be read as "not a DICOM image", so it is
    // stopped here instead.
    ASSERT_FALSE(bytes.empty());
    DicomRead read = read_dicom(bytes, 0, false);
    ASSERT_TRUE(read.error);
    EXPECT_EQ(read.error->message(), c.message);
  }
}

// Every prefix of a file is read without a crash: the header read either answers or
// says the file ends early, and a full read of a cut file fails with a reading message.
TEST(RealFiles, EveryPrefixIsReadSafely) {
  SKIP_WITHOUT(testdata());
  // Messages a header-only read of a prefix may give.
  const std::set<std::string> allowed = {"This file ends early; it may be damaged or still copying.",
                                         "This file is not a DICOM image.",
                                         "The file is malformed: no image size."};
  // Messages a full read of a prefix may give; these also cover a cut that lands before the pixel
  // data or inside its value.
  const std::set<std::string> cut_messages = {"This file ends early; it may be damaged or still copying.",
                                              "This file is not a DICOM image.", "This DICOM file holds no image.",
                                              "The file is malformed: no pixel data."};
  for (const char* name : {"pydicom-debian/MR_small.dcm", "pydicom-debian/MR_small_RLE.dcm",
                           "pydicom-debian/image_dfl.dcm", "pydicom-data/data_store/data/emri_small_RLE.dcm"}) {
    SCOPED_TRACE(name);
    auto bytes = load(testdata() / name);
    ASSERT_FALSE(bytes.empty());
    // Both reads of the whole file must succeed, because they are the references every prefix is
    // compared with.
    DicomRead whole = read_dicom(bytes, 0, true), whole_image = read_dicom(bytes, 0, false);
    ASSERT_TRUE(whole.image && whole_image.image);
    // The step grows with the length, 1 + length / 64: every length up to 64 is tried, then steps
    // of 2, and e.g. at length 640 a step of 11.
    for (std::size_t length = 0; length < bytes.size(); length += 1 + length / 64) {
      std::span<const uint8_t> prefix(bytes.data(), length);
      DicomRead header = read_dicom(prefix, 0, true);
      // A header read that answers on a prefix must already give the whole file's size.
      if (header.image) {
        EXPECT_EQ(header.image->rows, whole.image->rows);
        EXPECT_EQ(header.image->columns, whole.image->columns);
      } else {
        EXPECT_TRUE(allowed.count(header.error->message())) << length << ": " << header.error->message();
        EXPECT_NE(header.error->message(), "The file is malformed: no image size.") << length;
      }
      DicomRead full = read_dicom(prefix, 0, false);
      if (full.image)  // only what follows the pixels is missing
        EXPECT_TRUE(full.image->voxels == whole_image.image->voxels) << length;
      else
        EXPECT_TRUE(cut_messages.count(full.error->message())) << length << ": " << full.error->message();
    }
  }
}

}  // namespace
}  // namespace vt
