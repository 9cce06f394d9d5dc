// Pieces of a mesh: finding and removing the small ones, and taking every piece apart.
#include <algorithm>
#include <cmath>

#include "meshops/meshops.h"

namespace vt {

namespace {

std::vector<uint8_t> small_piece_flags(const Work& work, double ratio) {
  std::vector<uint8_t> small(work.triangle_count(), 0);
  // NaN becomes 0, and other values are clamped to [0, 100].
  const double clamped = std::isnan(ratio) ? 0 : std::clamp(ratio, 0.0, 100.0);
  // Returning early here also keeps max_element away from an empty size list.
  if (clamped == 0 || work.triangles.empty()) return small;
  const Pieces found = components(work);
  // Example: with a largest piece of 200 triangles and ratio 10, the threshold is 20. A piece of
  // 19 is small, one of 20 is not. The largest piece is never small.
  const double threshold = clamped / 100 * double(*std::max_element(found.sizes.begin(), found.sizes.end()));
  for (std::size_t t = 0; t < small.size(); ++t) small[t] = double(found.sizes[found.of_triangle[t]]) < threshold;
  return small;
}

}  // namespace

std::vector<uint32_t> isolated_faces(const Work& work, double ratio) {
  const auto small = small_piece_flags(work, ratio);
  std::vector<uint32_t> faces;
  for (std::size_t t = 0; t < small.size(); ++t)
    if (small[t]) faces.push_back(uint32_t(t));
  return faces;
}

Work remove_isolated(const Work& work, double ratio) {
  const auto small = small_piece_flags(work, ratio);
  Work out;
  // All positions are kept so the surviving triangles' indices stay valid. compacted then drops
  // the vertices only small pieces used and renumbers the rest.
  out.positions = work.positions;
  out.colours = work.colours;
  for (std::size_t t = 0; t < work.triangle_count(); ++t)
    if (!small[t]) out.triangles.push_back(work.triangles[t]);
  return out.compacted();
}

std::vector<Work> pieces(const Work& work) {
  const Pieces found = components(work);
  std::vector<Work> out(found.sizes.size());
  constexpr uint32_t kNone = 0xFFFFFFFFu;
  // One map serves every piece, because a vertex shared by triangles lies in exactly one piece.
  std::vector<uint32_t> number(work.vertex_count(), kNone);  // vertex number within its piece
  for (std::size_t t = 0; t < work.triangle_count(); ++t) {
    Work& piece = out[found.of_triangle[t]];
    Triangle corners = work.triangles[t];
    for (uint32_t& v : corners) {
      if (number[v] == kNone) {
        // Within a piece, vertices are numbered by their first appearance in triangle order.
        number[v] = uint32_t(piece.positions.size());
        piece.positions.push_back(work.positions[v]);
        if (work.coloured()) piece.colours.push_back(work.colours[v]);
      }
      v = number[v];
    }
    piece.triangles.push_back(corners);
  }
  return out;
}

}  // namespace vt
