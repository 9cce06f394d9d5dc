// The window: grey values to display bytes by window centre and width.
#include <algorithm>
#include <cmath>

#include "resample/resample.h"

namespace vt {

Window::Window(double centre, double width) {
  const float c = float(centre), w = float(width);
  low_ = c - w / 2;
  scale_ = 255.0f / (std::isnan(w) ? 1.0f : std::max(w, 1.0f));
}

}  // namespace vt
