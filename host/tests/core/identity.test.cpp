/*
 * Tests the version parser, its ordering and the identity built into the program. The version
 * tests go through parse_semver, and the valid texts must also come back unchanged from to_string.
 * The identity test then uses to_string to tie the parsed version to its text, and compares the
 * other values with fixed ones or with the build's generated header.
 */
#include "core/identity.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "identity_values.h"

namespace murbo {
namespace {

// The last row holds the largest 64-bit unsigned number, 2^64 - 1, as the major version. The list
// of malformed texts has the number one above it, which must be refused and not wrap round to 0.
TEST(SemVer, ParsesValidVersions) {
  const struct {
    std::string_view text;
    SemVer version;
  } cases[] = {
      {"4.0.0", {4, 0, 0, "", ""}},
      {"0.0.0", {0, 0, 0, "", ""}},
      {"10.20.30", {10, 20, 30, "", ""}},
      {"4.0.0-alpha", {4, 0, 0, "alpha", ""}},
      {"4.0.0-alpha.1", {4, 0, 0, "alpha.1", ""}},
      {"4.0.0-0.3.7", {4, 0, 0, "0.3.7", ""}},
      {"4.0.0-x.7.z.92", {4, 0, 0, "x.7.z.92", ""}},
      {"4.0.0-x-y--z", {4, 0, 0, "x-y--z", ""}},
      {"4.0.0+20130313144700", {4, 0, 0, "", "20130313144700"}},
      {"4.0.0-beta+exp.sha.5114f85", {4, 0, 0, "beta", "exp.sha.5114f85"}},
      {"4.0.0+21AF26D3----117B344092BD", {4, 0, 0, "", "21AF26D3----117B344092BD"}},
      {"4.0.0+001", {4, 0, 0, "", "001"}},  // leading zeros are fine in build tags
      {"1.2.3-rc.1+build-7", {1, 2, 3, "rc.1", "build-7"}},
      {"18446744073709551615.0.0", {18446744073709551615ULL, 0, 0, "", ""}},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_semver(c.text);
    // ASSERT ends the test here on a failed parse, because the next lines dereference the result.
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(*parsed, c.version) << c.text;
    EXPECT_EQ(to_string(*parsed), c.text);
  }
}

// The rules on leading zeros differ by place: 04.0.0 and the pre-release 01 are refused, while the
// build tag 001 is valid. An empty part is refused wherever it stands, as in 1..0, alpha..1 or the
// pre-release of 4.0.0-+x.
TEST(SemVer, RejectsMalformedVersions) {
  for (std::string_view text : {"",
                                "1",
                                "1.0",
                                "4.0.0.0",
                                "04.0.0",
                                "1.02.0",
                                "4.0.00",
                                "-4.0.0",
                                "4.0.0-",
                                "4.0.0+",
                                "4.0.0-01",
                                "4.0.0-alpha..1",
                                "4.0.0-alpha_1",
                                "4.0.0+a+b",
                                "4.0.0+bü",
                                " 4.0.0",
                                "4.0.0 ",
                                "v4.0.0",
                                "1.a.0",
                                "1..0",
                                "18446744073709551616.0.0",
                                "4.0.0-+x"}) {
    EXPECT_FALSE(parse_semver(text)) << text;
  }
}

// The list walks through the rules in turn: alpha is below alpha.1 because it has fewer fields,
// alpha.1 below alpha.beta because numbers rank below words, beta.2 below beta.11 because numbers
// compare by value and not as text, and rc.1 below the release itself.
TEST(SemVer, PrecedenceFollowsTheRules) {
  // Each ranks below the next.
  const char* ordered[] = {"4.0.0-alpha", "4.0.0-alpha.1", "4.0.0-alpha.beta",
                           "4.0.0-beta",  "4.0.0-beta.2",  "4.0.0-beta.11",
                           "4.0.0-rc.1",  "4.0.0",         "4.0.1",
                           "4.1.0",       "5.0.0",         "10.0.0"};
  // Only neighbours are compared, in both directions. The texts are dereferenced unchecked, so
  // each entry added must be a valid version.
  for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
    const SemVer a = *parse_semver(ordered[i]);
    const SemVer b = *parse_semver(ordered[i + 1]);
    EXPECT_EQ(compare_precedence(a, b), std::strong_ordering::less) << ordered[i];
    EXPECT_EQ(compare_precedence(b, a), std::strong_ordering::greater) << ordered[i];
  }
  // Build tags take no part in precedence, so two versions that differ only there rank equal.
  EXPECT_EQ(compare_precedence(*parse_semver("4.0.0+a"), *parse_semver("4.0.0+b")),
            std::strong_ordering::equal);
}

TEST(Identity, CompiledInValues) {
  const Identity identity = app_identity();
  // The version is the one release value that changes: the text must be a
  // plain MAJOR.MINOR.PATCH (the Windows version block holds only numbers)
  // and read back as itself.
  EXPECT_TRUE(identity.version.pre_release.empty());
  EXPECT_TRUE(identity.version.build.empty());
  EXPECT_EQ(to_string(identity.version), identity.version_text);
  // The identifier names the folder of the saved game, the desktop entry and
  // the icons: the one cmake/Identity.cmake writes, reverse-DNS, lower case.
  EXPECT_EQ(identity.identifier, MURBO_IDENTIFIER);
  // The pattern must match the whole identifier and asks for at least three parts: a.b.c passes,
  // a.b does not.
  EXPECT_TRUE(std::regex_match(identity.identifier, std::regex("[a-z0-9-]+(\\.[a-z0-9-]+){2,}")))
      << identity.identifier;
  EXPECT_FALSE(identity.product_name.empty());
  EXPECT_FALSE(identity.package_name.empty());
  EXPECT_FALSE(identity.company.empty());
  EXPECT_EQ(identity.page_folder, "../dist");
  EXPECT_EQ(identity.icon_ico, "icons/icon.ico");
  EXPECT_EQ(identity.icon_png, "icons/icon.png");
}

}  // namespace
}  // namespace murbo
