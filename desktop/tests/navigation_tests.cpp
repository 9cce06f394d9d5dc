// The navigation policy: which addresses the window shows, refuses or hands to the browser,
// and which commands each page may call.
#include <gtest/gtest.h>

#include "navigation.h"

namespace vt::desktop {
namespace {

using Decision = NavigationPolicy::Decision;

// The policy takes the app's own origin, named region sites (one written with a trailing slash)
// and the sign-in origin.
NavigationPolicy production() {
  return NavigationPolicy("veltrane-app://main", {{"eu", "https://eu.cloud.test"}, {"us", "https://us.cloud.test/"}},
                          "https://account.test");
}

TEST(Navigation, ParsesTheOriginParts) {
  // Scheme and host are lower-cased, and user info, query and fragment are dropped. An https
  // origin gets the default port 443, so origins compare by exact text.
  auto url = parse_url("HTTPS://User@EU.Cloud.test:8443/guide/?patients#x");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->origin(), "https://eu.cloud.test:8443");
  EXPECT_EQ(url->path, "/guide/");
  EXPECT_EQ(parse_url("https://eu.cloud.test")->origin(), "https://eu.cloud.test:443");
  EXPECT_FALSE(parse_url("no scheme here"));
  // A port above 65535 or one containing non-digits makes the whole address unparsable.
  EXPECT_FALSE(parse_url("https://host:99999/"));
  EXPECT_FALSE(parse_url("https://host:12ab/"));
}

TEST(Navigation, MainFrame) {
  struct Case {
    const char* url;
    Decision decision;
  };
  // In the main frame the app origin, about:blank and blobs of the app origin load, and so do the
  // exact region and sign-in origins. Other http and https addresses go to the browser, including
  // a region host on another port, plain http or a longer host ending in a region's name. Every
  // other scheme, and unparsable text, is refused.
  const Case cases[] = {
      {"veltrane-app://main/index.html", Decision::Allow},
      {"veltrane-app://main/", Decision::Allow},
      {"veltrane-app://other/index.html", Decision::Refuse},
      {"about:blank", Decision::Allow},
      {"about:config", Decision::Refuse},
      {"blob:veltrane-app://main/0f1e2d3c", Decision::Allow},
      {"blob:https://evil.test/0f1e2d3c", Decision::Refuse},
      {"data:text/html,<script>alert(1)</script>", Decision::Refuse},
      {"file:///etc/passwd", Decision::Refuse},
      {"file:///home/u/plan.json", Decision::Refuse},
      {"https://eu.cloud.test/guide/?patients", Decision::Allow},
      {"https://us.cloud.test/guide/?patients&signout=1", Decision::Allow},
      {"https://eu.cloud.test:444/guide/", Decision::OpenInBrowser},
      {"http://eu.cloud.test/guide/", Decision::OpenInBrowser},
      {"https://eu.cloud.test.evil.test/guide/", Decision::OpenInBrowser},
      {"https://account.test/veltrane/oauth-start?challenge=ab", Decision::Allow},
      {"https://example.org/implants", Decision::OpenInBrowser},
      {"http://example.org/", Decision::OpenInBrowser},
      {"mailto:support@example.org", Decision::Refuse},
      {"javascript:alert(1)", Decision::Refuse},
      {"veltrane://auth?ott=a", Decision::Refuse},
      {"ftp://example.org/x", Decision::Refuse},
      {"not a url", Decision::Refuse},
  };
  NavigationPolicy policy = production();
  // The second argument marks a main-frame navigation.
  for (const Case& c : cases) EXPECT_EQ(policy.navigation(c.url, true), c.decision) << c.url;
}

// Sub-frames may load inline content such as data: and about:srcdoc. An address the main frame
// would hand to the browser is refused in a sub-frame instead.
TEST(Navigation, FramesInsideThePage) {
  NavigationPolicy policy = production();
  EXPECT_EQ(policy.navigation("data:text/html,<p>report</p>", false), Decision::Allow);
  EXPECT_EQ(policy.navigation("about:srcdoc", false), Decision::Allow);
  EXPECT_EQ(policy.navigation("https://example.org/ad", false), Decision::Refuse)
      << "a frame must not open browser windows";
  EXPECT_EQ(policy.navigation("file:///etc/passwd", false), Decision::Refuse);
}

// With an empty sign-in origin only the configured region loads; the account site and other
// regions' sites go to the browser.
TEST(Navigation, StagingBuildHasNoSignInOrigin) {
  NavigationPolicy staging("veltrane-app://main", {{"stage", "https://stage.cloud.test"}}, "");
  EXPECT_EQ(staging.navigation("https://stage.cloud.test/guide/", true), Decision::Allow);
  EXPECT_EQ(staging.navigation("https://account.test/", true), Decision::OpenInBrowser);
  EXPECT_EQ(staging.navigation("https://eu.cloud.test/guide/", true), Decision::OpenInBrowser);
}

// new_window returns Allow for none of these cases. Web, mail and phone links go to the browser,
// while the app's own pages and local or script content are refused.
TEST(Navigation, NewWindowsAreNeverOpened) {
  NavigationPolicy policy = production();
  const std::pair<const char*, Decision> cases[] = {
      {"https://example.org/manual.pdf", Decision::OpenInBrowser},
      {"http://example.org/", Decision::OpenInBrowser},
      {"mailto:support@example.org", Decision::OpenInBrowser},
      {"tel:+4312345", Decision::OpenInBrowser},
      {"veltrane-app://main/index.html", Decision::Refuse},
      {"file:///etc/passwd", Decision::Refuse},
      {"data:text/html,x", Decision::Refuse},
      {"javascript:alert(1)", Decision::Refuse},
  };
  for (const auto& [url, decision] : cases) EXPECT_EQ(policy.new_window(url), decision) << url;
}

// Commands are bit flags. The app's own pages get every command and region pages under /guide/ get
// all but model. Any other page gets none, including /guidebook/ on a region host, the sign-in
// site and a blob of the app.
TEST(Navigation, CommandsByPage) {
  const unsigned all = command_leave | command_leave_answer | command_sign_in | command_model;
  const unsigned remote = command_leave | command_leave_answer | command_sign_in;
  const std::pair<const char*, unsigned> cases[] = {
      {"veltrane-app://main/index.html", all},
      {"veltrane-app://main/", all},
      {"https://eu.cloud.test/guide/?patients", remote},
      {"https://us.cloud.test/guide/patient/7", remote},
      {"https://eu.cloud.test/api/whatever", 0},
      {"https://eu.cloud.test/guidebook/", 0},
      {"https://account.test/guide/", 0},
      {"http://eu.cloud.test/guide/", 0},
      {"https://example.org/guide/", 0},
      {"blob:veltrane-app://main/123", 0},
      {"data:text/html,x", 0},
      {"about:blank", 0},
      {"", 0},
  };
  NavigationPolicy policy = production();
  for (const auto& [url, commands] : cases) EXPECT_EQ(policy.commands(url), commands) << url;
}

// Names map to flags by exact, case-sensitive match; unknown names give an empty result.
TEST(Navigation, CommandNames) {
  EXPECT_EQ(command_named("leave"), command_leave);
  EXPECT_EQ(command_named("leave_answer"), command_leave_answer);
  EXPECT_EQ(command_named("sign_in"), command_sign_in);
  EXPECT_EQ(command_named("model"), command_model);
  EXPECT_FALSE(command_named("update"));
  EXPECT_FALSE(command_named("Leave"));
}

}  // namespace
}  // namespace vt::desktop
