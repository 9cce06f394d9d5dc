// Request paths to embedded files, their types and headers.
#include <gtest/gtest.h>

#include <algorithm>

#include "assets.h"

namespace vt::desktop {
namespace {

// sizeof counts the literal's final NUL, hence the "- 1". Some entries use shorter lengths,
// because these tests only look at paths.
const unsigned char page[] = "<html>";
const unsigned char script[] = "export {}";
// Kept in path order, like the embedded table the last test checks.
const Asset table[] = {
    {"/assets/app.js", {script, sizeof script - 1}},
    {"/engine-mt.wasm", {script, 1}},
    {"/guide/index.html", {page, sizeof page - 1}},
    {"/index.html", {page, sizeof page - 1}},
    {"/library/implants.json", {page, 2}},
    {"/my plan.html", {page, 3}},
};

TEST(Assets, RequestPaths) {
  // "/" and "/guide/" map to index files, and query and fragment are dropped. Percent escapes are
  // decoded. Parent steps (including encoded ones), encoded slashes, backslashes, encoded NUL, bad
  // escapes, relative paths and "" all find nothing.
  const std::pair<const char*, const char*> cases[] = {
      {"/", "/index.html"},
      {"/index.html", "/index.html"},
      {"/index.html?x=1#top", "/index.html"},
      {"/guide/", "/guide/index.html"},
      {"/assets/app.js", "/assets/app.js"},
      {"/my%20plan.html", "/my plan.html"},
      {"/library/implants.json", "/library/implants.json"},
      {"/missing.js", nullptr},
      {"/../index.html", nullptr},
      {"/assets/../index.html", nullptr},
      {"/assets/%2e%2e/index.html", nullptr},
      {"/assets%2fapp.js", nullptr},
      {"/assets\\app.js", nullptr},
      {"/index.html%00.js", nullptr},
      {"/bad%zz", nullptr},
      {"/bad%2", nullptr},
      {"index.html", nullptr},
      {"", nullptr},
  };
  for (const auto& [request, expected] : cases) {
    const Asset* asset = find_asset(table, request);
    // A null expectation means the request must find no asset.
    if (!expected) {
      EXPECT_EQ(asset, nullptr) << request;
    } else {
      // ASSERT stops the test before a null asset would be dereferenced.
      ASSERT_NE(asset, nullptr) << request;
      EXPECT_EQ(asset->path, expected) << request;
    }
  }
}

TEST(Assets, ContentTypes) {
  // Extensions match case-insensitively ("style.CSS"). A dot in a folder name ("v1.2") is not an
  // extension, and files without one get application/octet-stream.
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-3f2a.js", "text/javascript; charset=utf-8"},
      {"/engine-mt.worker.js", "text/javascript; charset=utf-8"},
      {"/engine.wasm", "application/wasm"},
      {"/assets/style.CSS", "text/css; charset=utf-8"},
      {"/library/implants.json", "application/json"},
      {"/icons/128x128.png", "image/png"},
      {"/fonts/inter.woff2", "font/woff2"},
      {"/logo.svg", "image/svg+xml"},
      {"/LICENSE", "application/octet-stream"},
      {"/v1.2/LICENSE", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(content_type(path), type) << path;
}

TEST(Assets, EveryAnswerIsCrossOriginIsolated) {
  auto headers = response_headers();
  auto has = [&](const char* name, const char* value) {
    // Counting for exactly one match also fails when a header appears twice.
    return std::count(headers.begin(), headers.end(), std::make_pair(std::string(name), std::string(value))) == 1;
  };
  EXPECT_TRUE(has("Cross-Origin-Opener-Policy", "same-origin"));
  EXPECT_TRUE(has("Cross-Origin-Embedder-Policy", "require-corp"));
}

// Checks the real embedded table: path order, a start page for "/", and "<html" in that page.
TEST(Assets, EmbeddedTableIsSortedAndHasAStartPage) {
  auto assets = embedded_assets();
  ASSERT_FALSE(assets.empty());
  EXPECT_TRUE(std::is_sorted(assets.begin(), assets.end(),
                             [](const Asset& a, const Asset& b) { return a.path < b.path; }));
  const Asset* start = find_asset(assets, "/");
  ASSERT_NE(start, nullptr);
  std::string_view text(reinterpret_cast<const char*>(start->bytes.data()), start->bytes.size());
  EXPECT_NE(text.find("<html"), std::string_view::npos);
}

}  // namespace
}  // namespace vt::desktop
