// Serve mode's address rules: it listens on this computer only and answers only requests
// addressed to this computer (a page elsewhere can't reach it by renaming a host).
#pragma once

#include <string_view>

namespace vt::desktop {

// True for "127.0.0.1" (any 127.x.y.z), "::1" and "localhost".
bool is_loopback_host(std::string_view host);

// True when a request's Host header names a loopback host at `port`.
bool is_loopback_host_header(std::string_view host_header, int port);

}  // namespace vt::desktop
