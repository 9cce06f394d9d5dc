// How well a moved scan surface lies on the CT's edges: brighter just inside than just outside.
#include <algorithm>

#include "align/align.h"
#include "align/probe.h"

namespace vt {

double agreement(const Volume& volume, const Oriented& sample, const Rigid& pose, double h) {
  const align::Probe probe(volume, pose);
  double sum = 0;
  for (std::size_t i = 0; i < sample.size(); ++i) {
    const Vec3 q = probe.point(sample.positions[i]), m = probe.direction(sample.normals[i]);
    const double inside = probe.at(q, m, -h), outside = probe.at(q, m, h);
    sum += std::clamp(inside - outside, -500.0, 2500.0);
  }
  return sum / double(std::max<std::size_t>(sample.size(), 1));
}

}  // namespace vt
