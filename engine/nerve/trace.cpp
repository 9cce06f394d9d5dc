// Linking the sections' canal scores into one path by dynamic programming.
#include <algorithm>
#include <cstdlib>

#include "nerve/classical.h"

namespace vt::nerve {

namespace {

// Each cell pays this cost before any linking, so a cell scoring 0.2 or less adds nothing to a
// path. A chain grows only while its points beat this cost plus the offset costs.
constexpr float kStepCost = 0.2f;   // taken off every point's score
// A link may move at most 4 rows and 2 columns between neighbouring sections. Each unit of offset
// costs kRowCost or kColCost, so a column step costs five times a row step.
constexpr int kRowReach = 4, kColReach = 2;
constexpr float kRowCost = 0.03f, kColCost = 0.15f;  // per row and column of offset
constexpr float kLowScore = 0.1f;
constexpr int kLongestLowRun = 2;   // sections below kLowScore a piece may hold in a row

// The path's pieces between runs of more than two low-scoring sections; the one with the
// largest score sum.
std::vector<PathPoint> best_piece(const std::vector<PathPoint>& path) {
  // A run of more than kLowestLowRun scores below kLowScore ends the current piece, and the run
  // itself is dropped; shorter low runs stay inside the piece. For scores 1,1,1,0,0,0,1.5,1.5,1.5
  // the pieces sum to 3 and 4.5, so the second is returned.
  std::vector<PathPoint> best, piece;
  float best_sum = 0, sum = 0;
  auto close = [&] {
    // The strict comparison keeps the earlier piece on a tie. The empty check lets the first piece
    // win even when its sum is not positive.
    if (!piece.empty() && (best.empty() || sum > best_sum)) best = piece, best_sum = sum;
    piece.clear();
    sum = 0;
  };
  std::size_t i = 0;
  while (i < path.size()) {
    std::size_t run = i;
    while (run < path.size() && path[run].score < kLowScore) ++run;
    if (run - i > std::size_t(kLongestLowRun)) {
      close();
    } else {
      for (std::size_t k = i; k < run; ++k) piece.push_back(path[k]), sum += path[k].score;
    }
    // The point that stopped the low-run scan scores at least kLowScore, so it always joins the
    // current piece; after a cut it starts the new one.
    if (run < path.size()) piece.push_back(path[run]), sum += path[run].score;
    i = run + 1;
  }
  close();
  return best;
}

}  // namespace

std::vector<PathPoint> trace(const std::vector<std::vector<float>>& sections, int rows, int cols) {
  if (sections.empty()) return {};
  const std::size_t cells = std::size_t(rows) * cols;
  std::vector<std::vector<float>> value(sections.size(), std::vector<float>(cells));
  std::vector<std::vector<int>> previous(sections.size(), std::vector<int>(cells, -1));
  for (std::size_t s = 0; s < sections.size(); ++s)
    for (int row = 0; row < rows; ++row)
      for (int col = 0; col < cols; ++col) {
        const std::size_t at = std::size_t(row) * cols + col;
        float linked = 0;
        int from = -1;
        for (int dr = -kRowReach; s > 0 && dr <= kRowReach; ++dr)
          for (int dc = -kColReach; dc <= kColReach; ++dc) {
            const int r = row + dr, c = col + dc;
            if (r < 0 || c < 0 || r >= rows || c >= cols) continue;
            const float v = value[s - 1][std::size_t(r) * cols + c] - kRowCost * float(std::abs(dr)) - kColCost * float(std::abs(dc));
            if (v > linked) linked = v, from = r * cols + c;
          }
        value[s][at] = sections[s][at] - kStepCost + linked;
        previous[s][at] = from;
      }
  // The path ends at the largest value over all sections (the first found on ties). It is then
  // followed back through previous until a cell without a predecessor, or until section 0 is
  // passed.
  std::size_t end_section = 0, end_cell = 0;
  for (std::size_t s = 0; s < sections.size(); ++s)
    for (std::size_t at = 0; at < cells; ++at)
      if (value[s][at] > value[end_section][end_cell]) end_section = s, end_cell = at;

  std::vector<PathPoint> path;
  int at = int(end_cell);
  for (std::size_t s = end_section + 1; s-- > 0 && at >= 0;) {
    path.push_back({s, at / cols, at % cols, sections[s][std::size_t(at)]});
    at = previous[s][std::size_t(at)];
  }
  std::reverse(path.begin(), path.end());
  return best_piece(path);
}

}  // namespace vt::nerve
