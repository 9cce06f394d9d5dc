// Serve mode's loopback rules.
#include <gtest/gtest.h>

#include "serve_address.h"

namespace vt::desktop {
namespace {

// Any 127.x.x.x address, ::1 with or without brackets, and the name localhost count as loopback.
// Wildcard addresses, other networks and names that merely begin with a loopback name do not.
TEST(ServeAddress, OnlyLoopbackHosts) {
  for (const char* host : {"127.0.0.1", "127.1.2.3", "::1", "[::1]", "localhost"}) EXPECT_TRUE(is_loopback_host(host)) << host;
  for (const char* host : {"0.0.0.0", "::", "192.168.1.10", "10.0.0.1", "128.0.0.1", "localhost.evil.test",
                           "127.0.0.1.evil.test", ""}) {
    EXPECT_FALSE(is_loopback_host(host)) << host;
  }
}

// A Host header passes only with a loopback host and exactly the served port. A missing port,
// another port or an empty host fails, which keeps out requests made under some other name.
TEST(ServeAddress, HostHeader) {
  EXPECT_TRUE(is_loopback_host_header("127.0.0.1:8776", 8776));
  EXPECT_TRUE(is_loopback_host_header("localhost:8776", 8776));
  EXPECT_TRUE(is_loopback_host_header("[::1]:8776", 8776));
  EXPECT_FALSE(is_loopback_host_header("127.0.0.1:8777", 8776));
  EXPECT_FALSE(is_loopback_host_header("127.0.0.1", 8776));
  EXPECT_FALSE(is_loopback_host_header("rebound.evil.test:8776", 8776));
  EXPECT_FALSE(is_loopback_host_header(":8776", 8776));
}

}  // namespace
}  // namespace vt::desktop
