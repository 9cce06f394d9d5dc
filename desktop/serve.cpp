// Serve mode over libsoup.
#include "serve.h"

#include <glib-unix.h>
#include <libsoup/soup.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "assets.h"
#include "serve_address.h"

namespace vt::desktop {

namespace {

// These defaults apply when no flag is given.
struct Options {
  std::string host = "127.0.0.1";
  int port = default_serve_port;
};

// Each argument must be "--serve", or "--port"/"--host" followed by a value; a later flag
// overrides an earlier one. Anything else fails, including a trailing "--port" with no value.
bool parse_options(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if (argument == "--serve") continue;
    if ((argument == "--port" || argument == "--host") && i + 1 < argc) {
      std::string value = argv[++i];
      if (argument == "--host") {
        options.host = value;
        continue;
      }
      char* end = nullptr;
      long port = std::strtol(value.c_str(), &end, 10);
      // The end-pointer check refuses "80x" and "". Port 0 is accepted and lets the system choose
      // the port.
      if (value.empty() || *end || port < 0 || port > 65535) return false;
      options.port = static_cast<int>(port);
      continue;
    }
    return false;
  }
  return true;
}

void answer_request(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
  // data is run_serve's port variable, set to the bound port after listening. The handler reads it
  // on every request.
  int port = *static_cast<int*>(data);
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  // The shared headers go on first, so refused answers carry them too.
  for (const auto& [name, value] : response_headers()) soup_message_headers_append(headers, name.c_str(), value.c_str());
  const char* host = soup_message_headers_get_one(soup_server_message_get_request_headers(message), "Host");
  // Only a loopback Host at the bound port is served. A missing Host, or "example.org:8776", gets
  // 421.
  if (!host || !is_loopback_host_header(host, port)) {
    soup_server_message_set_status(message, SOUP_STATUS_MISDIRECTED_REQUEST, "Misdirected Request");
    return;
  }
  const char* method = soup_server_message_get_method(message);
  if (std::strcmp(method, "GET") != 0 && std::strcmp(method, "HEAD") != 0) {
    soup_server_message_set_status(message, SOUP_STATUS_METHOD_NOT_ALLOWED, nullptr);
    return;
  }
  const Asset* asset = find_asset(embedded_assets(), path);
  if (!asset) {
    static const char not_found[] = "Not found.";
    soup_server_message_set_status(message, SOUP_STATUS_NOT_FOUND, nullptr);
    // Both the static text and the embedded bytes are passed with SOUP_MEMORY_STATIC, so they must
    // live for the whole process.
    soup_server_message_set_response(message, "text/plain; charset=utf-8", SOUP_MEMORY_STATIC, not_found,
                                     std::strlen(not_found));
    return;
  }
  soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
  soup_server_message_set_response(message, std::string(content_type(asset->path)).c_str(), SOUP_MEMORY_STATIC,
                                   reinterpret_cast<const char*>(asset->bytes.data()), asset->bytes.size());
}

// Returning G_SOURCE_REMOVE drops the signal source after the first signal, so a second SIGINT
// gets default handling.
gboolean stop(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}

// The port the server listens on (the system's choice when asked for 0).
int bound_port(SoupServer* server) {
  // Reads the port from the first listening URI, or -1 when there is none. Every URI in the list
  // is unref'd before the list is freed.
  GSList* uris = soup_server_get_uris(server);
  int port = uris ? g_uri_get_port(static_cast<GUri*>(uris->data)) : -1;
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  return port;
}

}  // namespace

int run_serve(int argc, char** argv) {
  Options options;
  if (!parse_options(argc, argv, options)) {
    std::fprintf(stderr, "usage: veltrane --serve [--port N] [--host 127.0.0.1]\n");
    return 2;
  }
  // The host is checked before anything is bound, so a non-loopback address is never opened.
  if (!is_loopback_host(options.host)) {
    std::fprintf(stderr, "Serve mode listens on this computer only; %s is not a loopback address (use 127.0.0.1).\n",
                 options.host.c_str());
    return 2;
  }
  SoupServer* server = soup_server_new("server-header", "Veltrane", nullptr);
  int port = 0;
  // The handler gets &port, which is still 0 here. Requests are handled only once the main loop
  // runs, and by then the bound port has been stored.
  soup_server_add_handler(server, nullptr, answer_request, &port, nullptr);
  GError* error = nullptr;
  bool ipv6 = options.host == "::1" || options.host == "[::1]";
  GInetAddress* loopback = options.host == "localhost" || ipv6
                               ? g_inet_address_new_loopback(ipv6 ? G_SOCKET_FAMILY_IPV6 : G_SOCKET_FAMILY_IPV4)
                               : g_inet_address_new_from_string(options.host.c_str());
  GSocketAddress* address = g_inet_socket_address_new(loopback, static_cast<guint16>(options.port));
  bool listening = soup_server_listen(server, address, SoupServerListenOptions(0), &error);
  g_object_unref(address);
  if (!listening) {
    // On failure, every object made so far is released before returning 1.
    g_object_unref(loopback);
    std::fprintf(stderr, "Couldn't open port %d: %s\n", options.port, error->message);
    g_error_free(error);
    g_object_unref(server);
    return 1;
  }
  port = bound_port(server);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_unix_signal_add(SIGINT, stop, loop);
  g_unix_signal_add(SIGTERM, stop, loop);
  gchar* shown = g_inet_address_to_string(loopback);
  // IPv6 addresses are bracketed so the printed link is a valid URL.
  std::printf(ipv6 ? "Veltrane is served at http://[%s]:%d/\n" : "Veltrane is served at http://%s:%d/\n", shown, port);
  g_free(shown);
  // Flushing makes the line visible to a reading process before the loop blocks.
  std::fflush(stdout);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  g_object_unref(loopback);
  g_object_unref(server);
  return 0;
}

}  // namespace vt::desktop
