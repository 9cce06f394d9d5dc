// Welding positions while reading: positions whose coordinates round to the same
// thousandths of a millimetre become one vertex (the first one read is kept).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vt {

class Welder {
 public:
  // Sized for about `expected` distinct positions without growing.
  explicit Welder(std::size_t expected);

  // The index of the vertex at (x, y, z): an existing one under the same key, or a new one.
  uint32_t add(float x, float y, float z);

  std::size_t vertex_count() const { return positions_.size() / 3; }
  std::vector<float> take_positions() { return std::move(positions_); }

 private:
  using Key = std::array<int32_t, 3>;
  static Key key_of(float x, float y, float z);
  static uint64_t hash(const Key& key);
  void grow();
  uint32_t insert(const Key& key, uint32_t index);

  std::vector<float> positions_;
  std::vector<Key> keys_;        // per vertex
  std::vector<uint32_t> slots_;  // open addressing: vertex index + 1, 0 for empty
  std::size_t mask_ = 0;
};

}  // namespace vt
