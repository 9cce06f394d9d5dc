// A scan's own grey levels: where soft tissue peaks, how far bright bone lies above it,
// and the top of its grey scale. Other modules carry nominal CT levels (bone 300 HU,
// teeth 1500 and 1800 HU, …) over to each scan through these.
#pragma once

#include "volume/volume.h"

namespace vt {

struct Levels {
  double peak = 0;      // tissue peak p: the fullest 10 HU bin above -500 HU
  double contrast = 100;  // c: the 99 % level minus p, at least 100
  double top = 0;       // t: the 99.8 % level
};

// From a histogram of 10 HU bins starting at huMin over every 7th voxel (values at or
// below -500 HU left out).
Levels levels(const Volume& volume);

}  // namespace vt
