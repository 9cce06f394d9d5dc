// Transfer syntaxes: what a file's Transfer Syntax UID says about its encoding.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vt {

enum class PixelEncoding { Native, Rle, DeflatedFrames, Jpeg, JpegLs, Jpeg2000 };

struct TransferSyntax {
  std::string uid;
  bool explicit_vr = true;
  bool big_endian = false;
  bool deflated = false;  // the whole data set after the file meta group
  PixelEncoding pixels = PixelEncoding::Native;

  bool encapsulated() const { return pixels != PixelEncoding::Native; }
};

constexpr std::string_view kExplicitLittleEndian = "1.2.840.10008.1.2.1";

// The syntax a UID names, or the Unsupported error that refuses it.
bool find_transfer_syntax(std::string_view uid, TransferSyntax& syntax, std::optional<EngineError>& refusal);

}  // namespace vt
