// Exports of the nerve family: the mandibular canals.
#pragma once

#include "wasm/export.h"

// The mandibular canals: from the AI label map when it gives one, else searched in the CT
// along the mandible's arch. Answers f64: r and l (point counts of the right and left canal,
// 0 when none), the right points then the left points (x, y, z each, patient mm), right and
// left uncertain (1: the side was guessed from the canal's direction), r - 1 right and l - 1
// left segment flags (1: the segment bridges a gap in the labels), and the AI flag (1: from
// the label map). Fails with "Open a CBCT first.", "Couldn't find the mandible to search for
// the nerves; draw them by hand." or "Couldn't find the mandibular canals; draw the nerves by
// hand.".
VT_EXPORT int32_t vt_nerves();
