// Looking up embedded files by request path.
#include "assets.h"

#include <algorithm>
#include <cctype>

namespace vt::desktop {

namespace {

// Maps one hex digit of either case to 0 to 15, and anything else to -1, so callers only test for
// a negative result.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes %XX escapes; false on a broken escape or one that hides a NUL, slash or backslash.
bool percent_decode(std::string_view text, std::string& out) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // An escape needs two characters after the '%': "%4" at the end gives i + 2 = 2 >= size 2 and
    // is refused.
    if (i + 2 >= text.size()) return false;
    int high = hex_digit(text[i + 1]), low = hex_digit(text[i + 2]);
    if (high < 0 || low < 0) return false;
    // For "%2F" this gives 2 * 16 + 15 = 47, a slash, which is refused so that an escape cannot
    // add a path segment.
    char decoded = static_cast<char>(high * 16 + low);
    if (decoded == '\0' || decoded == '/' || decoded == '\\') return false;
    out += decoded;
    // Skips the two digits just read; the loop's own step passes the '%'.
    i += 2;
  }
  return true;
}

bool has_dot_segment(std::string_view path) {
  size_t start = 0;
  // Using <= also checks the last segment, even an empty one after a trailing slash; "/a/.."
  // splits into "", "a" and "..", and returns true.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view segment = path.substr(start, end - start);
    if (segment == "." || segment == "..") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

std::string asset_path(std::string_view request_path) {
  // Drops any query or fragment; with neither, find_first_of gives npos and the whole path is
  // kept.
  request_path = request_path.substr(0, request_path.find_first_of("?#"));
  std::string path;
  if (request_path.empty() || request_path.front() != '/' || !percent_decode(request_path, path)) {
    return {};
  }
  // Runs on the decoded text, so "%2E%2E" is caught as a ".." segment. Decoding already refuses an
  // escaped backslash, so this catches a literal one.
  if (path.find('\\') != std::string::npos || has_dot_segment(path)) return {};
  // path is not empty here because it starts with '/', so "/" becomes "/index.html".
  if (path.back() == '/') path += "index.html";
  return path;
}

const Asset* find_asset(std::span<const Asset> table, std::string_view request_path) {
  std::string path = asset_path(request_path);
  if (path.empty()) return nullptr;
  // The binary search needs the table sorted by path in ascending order.
  auto found = std::lower_bound(table.begin(), table.end(), path,
                                [](const Asset& asset, const std::string& p) { return asset.path < p; });
  if (found == table.end() || found->path != path) return nullptr;
  return &*found;
}

std::string_view content_type(std::string_view path) {
  static const std::pair<std::string_view, std::string_view> types[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".wasm", "application/wasm"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".txt", "text/plain; charset=utf-8"},
      {".csv", "text/csv; charset=utf-8"},
      {".pdf", "application/pdf"},
      {".onnx", "application/octet-stream"},
  };
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  // Takes an extension only when the last dot comes after the last slash, so "/a.b/c" has none;
  // the extension is then lowercased, so ".PNG" matches.
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    std::string extension(path.substr(dot));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& [suffix, type] : types) {
      if (extension == suffix) return type;
    }
  }
  return "application/octet-stream";
}

std::vector<std::pair<std::string, std::string>> response_headers() {
  // The opener and embedder policies together make the page cross-origin isolated.
  return {
      {"Cross-Origin-Opener-Policy", "same-origin"},
      {"Cross-Origin-Embedder-Policy", "require-corp"},
      {"Cross-Origin-Resource-Policy", "same-origin"},
      {"X-Content-Type-Options", "nosniff"},
      {"Cache-Control", "no-cache"},
  };
}

}  // namespace vt::desktop
