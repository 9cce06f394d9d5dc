// The planning application's files compiled into the executable, and how a request path finds one.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vt::desktop {

struct Asset {
  std::string_view path;               // "/index.html", "/assets/app-1a2b.js"
  std::span<const unsigned char> bytes;
};

// The embedded files, sorted by path (generated at build time from the application's build output).
std::span<const Asset> embedded_assets();

// The asset path a request path names: the query and fragment are dropped, percent escapes
// decoded, and a folder ("/", "/guide/") means its "index.html". Empty when the path is not a
// plain absolute path (a ".." or "." segment, a backslash, an encoded NUL or slash).
std::string asset_path(std::string_view request_path);

// The asset a request path names in a sorted table, or nullptr.
const Asset* find_asset(std::span<const Asset> table, std::string_view request_path);

// The Content-Type of a file by its extension; "application/octet-stream" when unknown.
std::string_view content_type(std::string_view path);

// The headers every answer carries: cross-origin isolation (the threaded engine needs shared
// memory), no type sniffing, and no caching of files that change with each build.
std::vector<std::pair<std::string, std::string>> response_headers();

}  // namespace vt::desktop
