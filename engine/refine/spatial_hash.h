// Points bucketed by cubic cells, for neighbourhood queries over the 27 cells around a point.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace vt::refine_parts {

struct CellKey {
  int64_t x, y, z;
  bool operator==(const CellKey& o) const { return x == o.x && y == o.y && z == o.z; }
};

struct CellKeyHash {
  std::size_t operator()(const CellKey& k) const {
    return std::size_t(k.x * 73856093) ^ std::size_t(k.y * 19349663) ^ std::size_t(k.z * 83492791);
  }
};

class SpatialHash {
 public:
  // Points p (3 floats each) in cells of `side`, keyed by floor(p / side).
  SpatialHash(const std::vector<float>& positions, double side) : side_(side) {
    const std::size_t n = positions.size() / 3;
    for (std::size_t i = 0; i < n; ++i) cells_[key(&positions[3 * i])].push_back(uint32_t(i));
  }
  CellKey key(const float* p) const {
    return {int64_t(std::floor(p[0] / side_)), int64_t(std::floor(p[1] / side_)), int64_t(std::floor(p[2] / side_))};
  }
  // Calls visit(index) for every point in the 27 cells around p's cell.
  template <class Visit>
  void around(const float* p, Visit&& visit) const {
    const CellKey c = key(p);
    for (int64_t dz = -1; dz <= 1; ++dz)
      for (int64_t dy = -1; dy <= 1; ++dy)
        for (int64_t dx = -1; dx <= 1; ++dx) {
          const auto found = cells_.find({c.x + dx, c.y + dy, c.z + dz});
          if (found == cells_.end()) continue;
          for (uint32_t i : found->second) visit(i);
        }
  }

 private:
  double side_;
  std::unordered_map<CellKey, std::vector<uint32_t>, CellKeyHash> cells_;
};

}  // namespace vt::refine_parts
