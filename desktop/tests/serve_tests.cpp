// Serve mode run as a separate process: the embedded files with the isolation headers, on
// the loopback address only.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <libsoup/soup.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "assets.h"

namespace vt::desktop {
namespace {

// Path of the program under test, supplied as a macro at build time.
const char* executable = VT_VELTRANE;

// Only the status and three response headers are kept; a missing header reads as an empty string.
struct Reply {
  guint status = 0;
  std::string coop, coep, type;
};

// A fresh session per request keeps requests independent. The optional Host header replaces the
// one taken from the URL. When no response arrives the status stays SOUP_STATUS_NONE, which the
// unreachable-address test relies on.
Reply get(const std::string& url, const char* host_header = nullptr) {
  SoupSession* session = soup_session_new();
  SoupMessage* message = soup_message_new("GET", url.c_str());
  if (host_header) soup_message_headers_replace(soup_message_get_request_headers(message), "Host", host_header);
  GBytes* body = soup_session_send_and_read(session, message, nullptr, nullptr);
  Reply reply;
  reply.status = soup_message_get_status(message);
  SoupMessageHeaders* headers = soup_message_get_response_headers(message);
  auto header = [&](const char* name) {
    const char* value = soup_message_headers_get_one(headers, name);
    return std::string(value ? value : "");
  };
  reply.coop = header("Cross-Origin-Opener-Policy");
  reply.coep = header("Cross-Origin-Embedder-Policy");
  reply.type = header("Content-Type");
  if (body) g_bytes_unref(body);
  g_object_unref(message);
  g_object_unref(session);
  return reply;
}

// Runs the program with the arguments; answers its exit code and what it wrote.
int run(const std::string& arguments, std::string& output) {
  // Redirecting standard error into the pipe captures error messages as well.
  std::string command = std::string(executable) + " " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  char buffer[512];
  while (pipe && fgets(buffer, sizeof buffer, pipe)) output += buffer;
  // A failed popen gives -1, and a process ended by a signal also answers -1 rather than an exit
  // code.
  int status = pipe ? pclose(pipe) : -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ServeMode : public ::testing::Test {
 protected:
  void SetUp() override {
    gchar* argv[] = {const_cast<gchar*>(executable), const_cast<gchar*>("--serve"), const_cast<gchar*>("--port"),
                     const_cast<gchar*>("0"), nullptr};
    gint out = -1;
    ASSERT_TRUE(g_spawn_async_with_pipes(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &pid_, nullptr,
                                         &out, nullptr, nullptr));
    FILE* stream = fdopen(out, "r");
    char line[256] = {};
    ASSERT_TRUE(fgets(line, sizeof line, stream)) << "serve mode printed no address";
    fclose(stream);
    std::string text = line;
    size_t start = text.find("http://");
    ASSERT_NE(start, std::string::npos) << text;
    base_ = text.substr(start, text.find_first_of(" \n", start) - start);
  }
  // SIGTERM must end serve mode with exit code 0, which is checked after reaping the child.
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "serve mode ends cleanly on SIGTERM";
    }
  }

  GPid pid_ = 0;
  std::string base_;  // "http://127.0.0.1:port/"
};

// Both the start page and a 404 carry the isolation headers, so error replies are isolated too.
TEST_F(ServeMode, StartPageIsIsolated) {
  EXPECT_EQ(base_.rfind("http://127.0.0.1:", 0), 0u) << base_;
  Reply reply = get(base_);
  EXPECT_EQ(reply.status, 200u);
  EXPECT_EQ(reply.coop, "same-origin");
  EXPECT_EQ(reply.coep, "require-corp");
  EXPECT_EQ(reply.type, "text/html; charset=utf-8");
  Reply missing = get(base_ + "no/such/file.js");
  EXPECT_EQ(missing.status, 404u);
  EXPECT_EQ(missing.coep, "require-corp");
}

// Each embedded asset under /engine is fetched by its path without the leading slash. It must come
// with both isolation headers and the type content_type picks for it. With no such assets the test
// is skipped rather than passing with nothing checked.
TEST_F(ServeMode, EngineFilesAreIsolatedAndTyped) {
  int engine_files = 0;
  for (const Asset& asset : embedded_assets()) {
    if (asset.path.rfind("/engine", 0) != 0) continue;
    ++engine_files;
    Reply reply = get(base_ + std::string(asset.path.substr(1)));
    EXPECT_EQ(reply.status, 200u) << asset.path;
    EXPECT_EQ(reply.coop, "same-origin") << asset.path;
    EXPECT_EQ(reply.coep, "require-corp") << asset.path;
    EXPECT_EQ(reply.type, content_type(asset.path)) << asset.path;
  }
  if (engine_files == 0) GTEST_SKIP() << "the planning application (with the engine files) was not built into app/dist";
}

// The port is cut from the base address. A Host naming another host gets 421, while localhost on
// the same port is served.
TEST_F(ServeMode, RequestsForOtherHostsAreRefused) {
  std::string port = base_.substr(std::string("http://127.0.0.1:").size());
  port = port.substr(0, port.find('/'));
  EXPECT_EQ(get(base_, ("rebound.example:" + port).c_str()).status, 421u);
  EXPECT_EQ(get(base_, ("localhost:" + port).c_str()).status, 200u);
}

TEST_F(ServeMode, NotReachableFromOtherAddresses) {
  std::string port = base_.substr(std::string("http://127.0.0.1:").size());
  port = port.substr(0, port.find('/'));
  ifaddrs* interfaces = nullptr;
  ASSERT_EQ(getifaddrs(&interfaces), 0);
  std::string outside;
  for (ifaddrs* i = interfaces; i && outside.empty(); i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof text);
    if (std::string(text).rfind("127.", 0) != 0) outside = text;
  }
  freeifaddrs(interfaces);
  if (outside.empty()) GTEST_SKIP() << "this computer has no address besides loopback";
  EXPECT_EQ(get("http://" + outside + ":" + port + "/").status, static_cast<guint>(SOUP_STATUS_NONE))
      << "serve mode answered on " << outside;
}

// Each bad argument set must exit with code 2, and for a wildcard host the message also names the
// address.
TEST(ServeModeArguments, NonLoopbackAddressesAndBadArgumentsAreRefused) {
  for (const char* arguments : {"--serve --host 0.0.0.0", "--serve --host 192.168.1.10", "--serve --host ::",
                                "--serve --port 70000", "--serve --port abc", "--serve --what"}) {
    std::string output;
    EXPECT_EQ(run(arguments, output), 2) << arguments << ": " << output;
  }
  std::string output;
  run("--serve --host 0.0.0.0", output);
  EXPECT_NE(output.find("0.0.0.0 is not a loopback address"), std::string::npos) << output;
}

}  // namespace
}  // namespace vt::desktop
