// Region lookup, proof keys and sign-in links.
#include "sign_in.h"

#include <algorithm>
#include <cstdint>
#include <map>

#include <gio/gio.h>
#include <sys/random.h>

namespace vt::desktop {

namespace {

// Unicode White_Space code points.
bool is_space(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f ||
         c == 0x3000;
}

std::string_view trim_unicode_space(std::string_view text) {
  while (!text.empty()) {
    const char* start = text.data();
    gunichar c = g_utf8_get_char_validated(start, static_cast<gssize>(text.size()));
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2) || !is_space(c)) break;
    // g_utf8_next_char steps by the lead byte's length: two bytes for U+00A0 and three for U+3000.
    text.remove_prefix(g_utf8_next_char(start) - start);
  }
  while (!text.empty()) {
    const char* end = text.data() + text.size();
    const char* last = g_utf8_find_prev_char(text.data(), end);
    // With no character start left before the end, trimming stops.
    if (!last) break;
    gunichar c = g_utf8_get_char_validated(last, end - last);
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2) || !is_space(c)) break;
    text.remove_suffix(end - last);
  }
  return text;
}

// Two digits per byte, high nibble first: 0xa5 gives "a5".
std::string hex(const unsigned char* bytes, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

bool valid_token(std::string_view ott) {
  return !ott.empty() && ott.size() <= 128 && std::all_of(ott.begin(), ott.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

// The query's parameters, percent escapes and "+" decoded; the last of a repeated name counts.
std::map<std::string, std::string> query_parameters(std::string_view query) {
  std::map<std::string, std::string> parameters;
  // Splits on '&', then on the first '='. "a=1&b" gives a="1" and b="". Names are not decoded.
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    size_t eq = pair.find('=');
    std::string name(pair.substr(0, eq));
    std::string value(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
    // '+' becomes a space before unescaping, so a literal plus survives as "%2B": "a+b%2B" decodes
    // to "a b+".
    std::replace(value.begin(), value.end(), '+', ' ');
    char* decoded = g_uri_unescape_string(value.c_str(), nullptr);
    // A pair whose value fails to unescape is dropped, and an earlier value for that name is kept.
    if (!decoded) continue;
    parameters[name] = decoded;
    g_free(decoded);
  }
  return parameters;
}

}  // namespace

std::optional<Region> region_named(std::string_view file_text, const std::vector<Region>& regions) {
  std::string_view name = trim_unicode_space(file_text);
  for (const Region& region : regions) {
    // The comparison is exact and case-sensitive, so "EU" doesn't match "eu".
    if (region.name == name) return region;
  }
  return std::nullopt;
}

std::string new_verifier() {
  unsigned char bytes[32];
  size_t filled = 0;
  // Repeats until all 32 bytes are filled. A short or failed getrandom call (for example, one
  // interrupted by a signal) is simply retried.
  while (filled < sizeof bytes) {
    ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (got > 0) filled += static_cast<size_t>(got);
  }
  return hex(bytes, sizeof bytes);
}

std::string challenge_for(const std::string& verifier) {
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(checksum, reinterpret_cast<const guchar*>(verifier.data()), static_cast<gssize>(verifier.size()));
  // The digest text belongs to the checksum, so it is copied into the string before the checksum
  // is freed.
  std::string digest = g_checksum_get_string(checksum);
  g_checksum_free(checksum);
  return digest;
}

std::string sign_in_page(const std::string& sign_in_endpoint, const std::string& challenge) {
  return sign_in_endpoint + "/veltrane/oauth-start?challenge=" + challenge;
}

std::optional<SignInTarget> check_sign_in_link(std::string_view link, std::string_view scheme,
                                               const std::string& verifier,
                                               const std::vector<Region>& regions) {
  // Without a pending verifier, no link is accepted.
  if (verifier.empty()) return std::nullopt;
  // The fragment is cut first, so a '?' after '#' never starts the query.
  std::string_view prefix_end = link.substr(0, link.find('#'));
  size_t question = prefix_end.find('?');
  auto url = parse_url(prefix_end.substr(0, question));
  if (!url || url->scheme != scheme || link.substr(0, scheme.size()) != scheme) return std::nullopt;
  if (url->host != "auth" || !url->has_authority || (url->path != "" && url->path != "/")) return std::nullopt;
  if (question == std::string_view::npos) return std::nullopt;
  auto parameters = query_parameters(prefix_end.substr(question + 1));
  auto ott = parameters.find("ott"), region = parameters.find("region"), challenge = parameters.find("challenge");
  if (ott == parameters.end() || region == parameters.end() || challenge == parameters.end()) return std::nullopt;
  // The challenge is recomputed from the pending verifier, so only the browser round-trip started
  // with that verifier matches.
  if (!valid_token(ott->second) || challenge->second != challenge_for(verifier)) return std::nullopt;
  auto known = std::find_if(regions.begin(), regions.end(),
                            [&](const Region& r) { return r.name == region->second; });
  if (known == regions.end()) return std::nullopt;
  // The token and the verifier go into the fragment of the region's guide page.
  std::string target = known->endpoint + "/guide/?patients#ott=" + ott->second + "&verifier=" + verifier;
  // Refuses the target when the region's endpoint doesn't make a parseable URL.
  if (!parse_url(target)) return std::nullopt;
  return SignInTarget{known->name, target};
}

}  // namespace vt::desktop
