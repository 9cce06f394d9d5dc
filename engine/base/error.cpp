/*
 * Turns each EngineError kind into the fixed sentence shown to the clinician, appending the detail
 * text for Unsupported, Malformed and Empty.
 */
#include "base/error.h"

namespace vt {

std::string EngineError::message() const {
  switch (kind) {
    case Kind::NotDicom: return "This file is not a DICOM image.";
    case Kind::Truncated: return "This file ends early; it may be damaged or still copying.";
    case Kind::Unsupported: return "Not supported yet: " + text + ".";
    case Kind::Malformed: return "The file is malformed: " + text + ".";
    case Kind::Empty: return "Nothing to work with: " + text + ".";
    case Kind::NoImage: return "This DICOM file holds no image.";
  }
  // Reached only when kind holds none of the listed enumerators, such as a value made by a cast.
  return "This file is not a DICOM image.";
}

}  // namespace vt
