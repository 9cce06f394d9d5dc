// Which pages the main window may show, which links go to the system's browser, and which
// native commands a page may call.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt::desktop {

// The parts of a URL the policy looks at. Scheme and host are lower case; port is the
// scheme's default when the URL names none (0 for schemes without one).
struct Url {
  std::string scheme;
  std::string host;
  int port = 0;
  std::string path;  // without query and fragment
  bool has_authority = false;

  std::string origin() const;  // "scheme://host:port"
};

std::optional<Url> parse_url(std::string_view text);

struct Region {
  std::string name;      // "eu"
  std::string endpoint;  // "https://eu.example.org"
};

// The native commands, as a set of flags.
enum Command : unsigned {
  command_leave = 1,
  command_leave_answer = 2,
  command_sign_in = 4,
  command_model = 8,
};
std::optional<Command> command_named(std::string_view name);

class NavigationPolicy {
 public:
  enum class Decision { Allow, Refuse, OpenInBrowser };

  // `embedded` is the embedded origin ("veltrane-app://main"); `sign_in_endpoint` may be
  // empty (staging builds keep the window off it).
  NavigationPolicy(std::string embedded, std::vector<Region> regions, std::string sign_in_endpoint);

  // A navigation of the main frame (`top_level`) or of a frame inside the page.
  Decision navigation(std::string_view url, bool top_level) const;
  // A page's request to open a new window: never opened, web and mail links go to the system.
  Decision new_window(std::string_view url) const;
  // The commands the page at `url` may call (flags of Command): every one for the embedded
  // origin, leave, leave_answer and sign_in for the regions' "/guide/" pages, none elsewhere.
  unsigned commands(std::string_view url) const;

  const std::vector<Region>& regions() const { return regions_; }

 private:
  bool is_embedded(const Url& url) const;
  bool is_region(const Url& url) const;
  bool allowed_origin(const Url& url) const;

  std::string embedded_;
  std::vector<Region> regions_;
  std::string sign_in_;
};

}  // namespace vt::desktop
