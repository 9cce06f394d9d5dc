// Signing in through the system's browser: the remembered region, the proof-key pair of a
// hand-off, and the check of the link that comes back ("veltrane://auth?ott=…&region=…&challenge=…").
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "navigation.h"

namespace vt::desktop {

// The region the region file's text names: the text trimmed of white space (Unicode's, such
// as no-break and ideographic spaces, too) must equal a region's name exactly.
std::optional<Region> region_named(std::string_view file_text, const std::vector<Region>& regions);

// A new verifier: 32 bytes from the system's random generator as 64 lower-case hex digits.
std::string new_verifier();

// The challenge for a verifier: the lower-case hex SHA-256 of its text.
std::string challenge_for(const std::string& verifier);

// The browser page that starts a hand-off.
std::string sign_in_page(const std::string& sign_in_endpoint, const std::string& challenge);

struct SignInTarget {
  std::string region;  // the region's name, for the region file
  std::string url;     // "{endpoint}/guide/?patients#ott={ott}&verifier={verifier}"
};

// The page a sign-in link leads to, or nothing when the link is not an answer to the pending
// verifier's challenge: scheme `scheme`, host "auth", empty path or "/", `ott` of 1 to 128
// letters, digits, "-" or "_", the matching `challenge`, and a known `region` (the last value
// of a repeated parameter counts).
std::optional<SignInTarget> check_sign_in_link(std::string_view link, std::string_view scheme,
                                               const std::string& verifier,
                                               const std::vector<Region>& regions);

}  // namespace vt::desktop
