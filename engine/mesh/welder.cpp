// The welder's hash table: open addressing over the integer keys of the positions.
#include "mesh/welder.h"

#include <cmath>

namespace vt {

namespace {
// Scaling in double avoids float rounding of the product. For example, 2.0004 gives 2000.4 → 2000
// and -0.0005 gives -0.5 → -1. Values beyond ±2147483.647 saturate, so distant points can share a
// key.
int32_t thousandths(float value) {
  // Rounds half away from zero and saturates at the int32 range.
  const double scaled = std::round(double(value) * 1000.0);
  if (scaled >= 2147483647.0) return 2147483647;
  if (scaled <= -2147483648.0) return -2147483647 - 1;
  return int32_t(scaled);
}
}  // namespace

Welder::Welder(std::size_t expected) {
  std::size_t capacity = 64;
  while (capacity < 2 * expected) capacity *= 2;
  slots_.assign(capacity, 0);
  mask_ = capacity - 1;
  positions_.reserve(3 * expected);
  keys_.reserve(expected);
}

Welder::Key Welder::key_of(float x, float y, float z) { return {thousandths(x), thousandths(y), thousandths(z)}; }

uint64_t Welder::hash(const Key& key) {
  // Keys are cast to uint32_t, so negative coordinates mix as their bit patterns.
  uint64_t h = uint32_t(key[0]) * 0x9E3779B97F4A7C15ull;
  h ^= uint32_t(key[1]) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
  h ^= uint32_t(key[2]) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
  return h ^ (h >> 29);
}

uint32_t Welder::insert(const Key& key, uint32_t index) {
  // This is linear probing, and it ends because add keeps the table at most half full. It returns
  // the index already stored under key, or claims a free slot and returns index.
  for (std::size_t slot = hash(key) & mask_;; slot = (slot + 1) & mask_) {
    if (slots_[slot] == 0) {
      slots_[slot] = index + 1;
      return index;
    }
    if (keys_[slots_[slot] - 1] == key) return slots_[slot] - 1;
  }
}

void Welder::grow() {
  slots_.assign(2 * slots_.size(), 0);
  mask_ = slots_.size() - 1;
  // The keys are distinct, so each one takes a fresh slot.
  for (uint32_t index = 0; index < keys_.size(); ++index) insert(keys_[index], index);
}

uint32_t Welder::add(float x, float y, float z) {
  // The table grows before inserting, so after this call the vertex count is at most half the
  // slots.
  if (2 * (keys_.size() + 1) > slots_.size()) grow();
  const Key key = key_of(x, y, z);
  const auto index = static_cast<uint32_t>(keys_.size());
  const uint32_t found = insert(key, index);
  // A new key keeps the coordinates read first; later positions under the same key are discarded
  // and share its index.
  if (found == index) {
    keys_.push_back(key);
    positions_.insert(positions_.end(), {x, y, z});
  }
  return found;
}

}  // namespace vt
