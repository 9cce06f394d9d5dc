// Loopback checks for serve mode.
#include "serve_address.h"

#include <arpa/inet.h>

#include <string>

namespace vt::desktop {

bool is_loopback_host(std::string_view host) {
  if (host == "localhost" || host == "::1" || host == "[::1]") return true;
  in_addr address{};
  std::string text(host);
  return inet_pton(AF_INET, text.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

bool is_loopback_host_header(std::string_view host_header, int port) {
  std::string suffix(":");
  suffix += std::to_string(port);
  if (host_header.size() <= suffix.size() || host_header.substr(host_header.size() - suffix.size()) != suffix) {
    return false;
  }
  return is_loopback_host(host_header.substr(0, host_header.size() - suffix.size()));
}

}  // namespace vt::desktop
