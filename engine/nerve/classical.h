// The CT-only canal search: ring templates scored on cross-sections of the mandible along
// its arch, and the dynamic programme that links the best points from section to section.
#pragma once

#include <array>
#include <vector>

#include "volume/levels.h"
#include "volume/volume.h"

namespace vt::nerve {

inline constexpr double kGridStep = 0.4;  // mm between the samples of a section's grids

// A grid offset: along the canal (across the section plane), rows (down), columns (across).
struct Offset {
  int along, row, col;
  bool operator==(const Offset&) const = default;
};

// A canal's cross-section as grid offsets: the lumen, and eight sectors of wall and
// surroundings around it, each at three positions along the canal.
struct Ring {
  std::vector<Offset> lumen;
  std::array<std::vector<Offset>, 8> sectors;

  // The template of a canal of lumen radius r, wall at w and surroundings at o (mm), tilted by
  // `tilt` degrees from the along direction towards the rows.
  static Ring make(double r, double w, double o, double tilt);
  // The ten templates the search uses: tilts -50, -25, 0, 25 and 50 degrees, two sizes each.
  static const std::vector<Ring>& all();
  int reach_along() const;  // the largest |along| offset
};

// Grey values sampled on a section's grid: `along_half` planes each side of the section's own,
// each of rows x columns.
struct SectionSamples {
  int along_half = 0, rows = 0, cols = 0;
  std::vector<float> values;  // (along + along_half) planes of rows x cols, columns fastest
  float at(int along, int row, int col) const {
    return values[(std::size_t(along + along_half) * rows + row) * cols + col];
  }
};

// Each grid point's canal score on the section's own plane (row by row): 0 unless its grey
// value looks like a lumen; else the best template's contrast between its darkest sector and
// its lumen, in units of 0.2 x contrast, at most 2.
std::vector<float> scores(const SectionSamples& samples, const std::vector<Ring>& rings, const Levels& levels);

// A point of a linked path: its section (in the order given), row, column and score.
struct PathPoint {
  std::size_t section;
  int row, col;
  float score;
};

// Links the sections' score grids (rows x cols each) into the best path, cut where more than
// two sections in a row score below 0.1, and answers the piece with the largest score sum.
std::vector<PathPoint> trace(const std::vector<std::vector<float>>& sections, int rows, int cols);

}  // namespace vt::nerve
