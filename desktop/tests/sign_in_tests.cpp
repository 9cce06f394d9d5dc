// Region file, proof keys and sign-in links.
#include <gtest/gtest.h>

#include "sign_in.h"

namespace vt::desktop {
namespace {

// Region entries pair a name with its site and are shared by all tests here.
const std::vector<Region> regions = {{"eu", "https://eu.cloud.test"}, {"us", "https://us.cloud.test"}};

// The region file's text is trimmed of line ends, ordinary spaces, no-break and ideographic
// spaces, then matched exactly against region names. Upper case, inner spaces, unknown names,
// empty text and a stray leading byte give no region.
TEST(SignIn, RegionFile) {
  const std::pair<const char*, const char*> cases[] = {
      {"eu", "eu"},
      {"eu\n", "eu"},
      {"  us\r\n", "us"},
      {"\xc2\xa0" "eu" "\xe3\x80\x80", "eu"},  // no-break space, ideographic space
      {"EU", nullptr},
      {"e u", nullptr},
      {"stage", nullptr},
      {"", nullptr},
      {"\xff" "eu", nullptr},
  };
  for (const auto& [text, expected] : cases) {
    auto region = region_named(text, regions);
    if (expected) {
      ASSERT_TRUE(region) << text;
      EXPECT_EQ(region->name, expected);
    } else {
      EXPECT_FALSE(region) << text;
    }
  }
}

// The verifier is 64 lower-case hex characters and differs between calls. The challenge is the hex
// SHA-256 digest of the verifier text. The sign-in page appends it as the challenge query to a
// fixed path on the account origin.
TEST(SignIn, VerifierAndChallenge) {
  std::string verifier = new_verifier();
  EXPECT_EQ(verifier.size(), 64u);
  EXPECT_EQ(verifier.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(new_verifier(), verifier);
  // SHA-256 of "abc".
  EXPECT_EQ(challenge_for("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sign_in_page("https://account.test", "ab12"), "https://account.test/veltrane/oauth-start?challenge=ab12");
}

// A link is valid only with the exact scheme, the host auth, an empty or "/" path, a token of
// allowed characters, a known region and the challenge of the pending verifier. A valid link
// becomes the region's patients page with token and verifier in the fragment, which browsers do
// not send to the server.
TEST(SignIn, Links) {
  const std::string verifier(64, 'a');
  const std::string challenge = challenge_for(verifier);
  const std::string other = challenge_for(std::string(64, 'b'));
  const std::string target = "https://eu.cloud.test/guide/?patients#ott=Tok-en_1&verifier=" + verifier;
  struct Case {
    std::string link;
    bool valid;
  };
  // Parameter order does not matter, and later duplicates win over earlier ones. These all fail: a
  // challenge from another verifier, an unknown or upper-case region, a 129-character,
  // percent-encoded or empty token, a missing token, an extra path segment, another host or
  // scheme, and an upper-case scheme.
  const Case cases[] = {
      {"veltrane://auth?ott=Tok-en_1&region=eu&challenge=" + challenge, true},
      {"veltrane://auth/?challenge=" + challenge + "&region=eu&ott=Tok-en_1", true},
      {"veltrane://auth?ott=old&region=us&challenge=" + challenge + "&ott=Tok-en_1&region=eu", true},
      {"veltrane://auth?ott=Tok-en_1&region=eu&challenge=" + other, false},
      {"veltrane://auth?ott=Tok-en_1&region=stage&challenge=" + challenge, false},
      {"veltrane://auth?ott=Tok-en_1&region=EU&challenge=" + challenge, false},
      {"veltrane://auth?ott=" + std::string(129, 'x') + "&region=eu&challenge=" + challenge, false},
      {"veltrane://auth?ott=a%3Db&region=eu&challenge=" + challenge, false},
      {"veltrane://auth?ott=&region=eu&challenge=" + challenge, false},
      {"veltrane://auth?region=eu&challenge=" + challenge, false},
      {"veltrane://auth/x?ott=Tok-en_1&region=eu&challenge=" + challenge, false},
      {"veltrane://login?ott=Tok-en_1&region=eu&challenge=" + challenge, false},
      {"veltrane-stage://auth?ott=Tok-en_1&region=eu&challenge=" + challenge, false},
      {"VELTRANE://auth?ott=Tok-en_1&region=eu&challenge=" + challenge, false},
      {"https://auth?ott=Tok-en_1&region=eu&challenge=" + challenge, false},
  };
  for (const Case& c : cases) {
    auto result = check_sign_in_link(c.link, "veltrane", verifier, regions);
    EXPECT_EQ(result.has_value(), c.valid) << c.link;
    if (result && c.valid) {
      EXPECT_EQ(result->url, target);
      EXPECT_EQ(result->region, "eu");
    }
  }
  // An empty verifier means no sign-in is pending, so even the first valid link is refused.
  EXPECT_FALSE(check_sign_in_link(cases[0].link, "veltrane", "", regions)) << "no hand-off pending";
}

// A 128-character token is accepted, one fewer than the refused case above, and the URL starts at
// the us region's patients page.
TEST(SignIn, MaximalTokenIsAccepted) {
  const std::string verifier(64, 'c');
  std::string link = "veltrane://auth?ott=" + std::string(128, 'Z') + "&region=us&challenge=" + challenge_for(verifier);
  auto result = check_sign_in_link(link, "veltrane", verifier, regions);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->url.rfind("https://us.cloud.test/guide/?patients#ott=", 0), 0u);
}

}  // namespace
}  // namespace vt::desktop
