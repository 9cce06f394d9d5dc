// The navigation policy.
#include "navigation.h"

#include <algorithm>
#include <cctype>

namespace vt::desktop {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The scheme must start with a letter and continue only with letters, digits, "+", "-" or ".". So
// "1http" and an empty scheme (":x") are refused.
bool valid_scheme(std::string_view scheme) {
  if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme.front()))) return false;
  return std::all_of(scheme.begin(), scheme.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '+' || c == '-' || c == '.';
  });
}

// Only http and https get a default port. Port 0 makes origin() leave the port out.
int default_port(std::string_view scheme) {
  if (scheme == "http") return 80;
  if (scheme == "https") return 443;
  return 0;
}

// Splits "user@host:port" into host and port; false when the port is not a number.
bool parse_authority(std::string_view authority, Url& url) {
  // The last '@' counts, so for "a@b@host:1" only "host:1" is kept.
  size_t at = authority.rfind('@');
  if (at != std::string_view::npos) authority = authority.substr(at + 1);
  size_t colon = authority.rfind(':');
  size_t bracket = authority.rfind(']');
  // A colon before the last ']' lies inside an IPv6 literal. "[::1]" has no port, while
  // "[::1]:8080" takes 8080.
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
    std::string_view digits = authority.substr(colon + 1);
    authority = authority.substr(0, colon);
    // A bare trailing colon ("host:") keeps the scheme's default port.
    if (!digits.empty()) {
      // Five digits at most keeps stoi from overflowing. "99999" passes this check and is then
      // refused by the 65535 limit.
      if (digits.size() > 5 || !std::all_of(digits.begin(), digits.end(), ::isdigit)) return false;
      url.port = std::stoi(std::string(digits));
      if (url.port > 65535) return false;
    }
  }
  url.host = lower(authority);
  return true;
}

}  // namespace

std::string Url::origin() const {
  std::string text = scheme + "://" + host;
  if (port) text.append(":").append(std::to_string(port));
  return text;
}

std::optional<Url> parse_url(std::string_view text) {
  size_t colon = text.find(':');
  if (colon == std::string_view::npos || !valid_scheme(text.substr(0, colon))) return std::nullopt;
  Url url;
  url.scheme = lower(text.substr(0, colon));
  url.port = default_port(url.scheme);
  std::string_view rest = text.substr(colon + 1);
  // Query and fragment are cut before the authority is read, so a "/" or "@" after "?" or "#"
  // can't change the host.
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    size_t slash = rest.find('/');
    if (!parse_authority(rest.substr(0, slash), url)) return std::nullopt;
    url.has_authority = true;
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  url.path = std::string(rest);
  return url;
}

std::optional<Command> command_named(std::string_view name) {
  if (name == "leave") return command_leave;
  if (name == "leave_answer") return command_leave_answer;
  if (name == "sign_in") return command_sign_in;
  if (name == "model") return command_model;
  return std::nullopt;
}

NavigationPolicy::NavigationPolicy(std::string embedded, std::vector<Region> regions,
                                   std::string sign_in_endpoint)
    : embedded_(std::move(embedded)), regions_(std::move(regions)), sign_in_(std::move(sign_in_endpoint)) {
  // Stored endpoints are reduced to origin() form once, so later checks are plain string equality.
  // A value that doesn't parse is kept as given.
  if (auto url = parse_url(embedded_)) embedded_ = url->origin();
  // An empty sign-in endpoint stays empty; allowed_origin treats that as having no sign-in origin.
  if (auto url = parse_url(sign_in_); url && !sign_in_.empty()) sign_in_ = url->origin();
  for (Region& region : regions_) {
    if (auto url = parse_url(region.endpoint)) region.endpoint = url->origin();
  }
}

// Requiring an authority keeps opaque URLs such as "blob:..." from matching, even when their text
// happens to equal the embedded origin.
bool NavigationPolicy::is_embedded(const Url& url) const {
  return url.has_authority && url.origin() == embedded_;
}

// Region pages must use https whatever scheme the configured endpoint has.
bool NavigationPolicy::is_region(const Url& url) const {
  return url.scheme == "https" && url.has_authority &&
         std::any_of(regions_.begin(), regions_.end(),
                     [&](const Region& region) { return region.endpoint == url.origin(); });
}

bool NavigationPolicy::allowed_origin(const Url& url) const {
  // The sign-in origin also needs https and an authority.
  bool sign_in = !sign_in_.empty() && url.scheme == "https" && url.has_authority && url.origin() == sign_in_;
  return is_embedded(url) || is_region(url) || sign_in;
}

NavigationPolicy::Decision NavigationPolicy::navigation(std::string_view text, bool top_level) const {
  auto url = parse_url(text);
  if (!url) return Decision::Refuse;
  // Only "about:blank" and "about:srcdoc" are allowed. Any other about: page is refused.
  if (url->scheme == "about") {
    return url->path == "blank" || url->path == "srcdoc" ? Decision::Allow : Decision::Refuse;
  }
  if (url->scheme == "blob") {
    // A blob URL carries the origin that made it: "blob:https://host/uuid".
    auto inner = parse_url(url->path);
    return inner && allowed_origin(*inner) ? Decision::Allow : Decision::Refuse;
  }
  // data: URLs may fill frames but never replace the main page.
  if (url->scheme == "data") return top_level ? Decision::Refuse : Decision::Allow;
  if (allowed_origin(*url)) return Decision::Allow;
  // Other web links leave the app: a top-level navigation goes to the system browser, and a frame
  // navigation is simply refused.
  if ((url->scheme == "http" || url->scheme == "https") && url->has_authority && !url->host.empty()) {
    return top_level ? Decision::OpenInBrowser : Decision::Refuse;
  }
  return Decision::Refuse;
}

NavigationPolicy::Decision NavigationPolicy::new_window(std::string_view text) const {
  auto url = parse_url(text);
  if (!url) return Decision::Refuse;
  // new_window never answers Allow. A mailto: or tel: link also needs a non-empty target.
  bool web = (url->scheme == "http" || url->scheme == "https") && url->has_authority && !url->host.empty();
  bool contact = (url->scheme == "mailto" || url->scheme == "tel") && !url->path.empty();
  return web || contact ? Decision::OpenInBrowser : Decision::Refuse;
}

unsigned NavigationPolicy::commands(std::string_view text) const {
  auto url = parse_url(text);
  if (!url) return 0;
  // The embedded origin gets all four flags (value 15). Region pages get 7, without command_model,
  // and only when the path starts with "/guide/". A bare "/guide" gets 0.
  if (is_embedded(*url)) return command_leave | command_leave_answer | command_sign_in | command_model;
  if (is_region(*url) && url->path.rfind("/guide/", 0) == 0) {
    return command_leave | command_leave_answer | command_sign_in;
  }
  return 0;
}

}  // namespace vt::desktop
