// How a built volume is told to the planning application: its JSON description and the
// fingerprint that identifies a scan without a series UID.
#pragma once

#include <cstdint>
#include <string>

#include "volume/volume.h"

namespace vt {

// FNV-1a 64 over the three dimensions (8 little-endian bytes each) and the little-endian
// bytes of every s-th voxel from voxel 0, s = max(voxel count / 1000000, 1).
uint64_t fingerprint(const Volume& volume);

// The fingerprint as 16 lower-case hex digits.
std::string fingerprint_text(const Volume& volume);

// {"dims":…,"spacing":…,"origin":…,"axes":…,"huMin":…,"huMax":…,"modality":…,"studyDate":…,
//  "patientName":…,"seriesUid":…,"fingerprint":…,"warnings":[…]} with "reduced" added last
// when the bin factor is above 1.
std::string describe(const Volume& volume, uint32_t bin_factor);

}  // namespace vt
