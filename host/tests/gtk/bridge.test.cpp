/*
 * Checks that origin_of reduces an address to its lower-case scheme and host, with the port if one
 * is given, and that draw_token_bytes gives new bytes at each call.
 */
#include "gtk/bridge.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace murbo::gtk {
namespace {

TEST(OriginOf, Table) {
  struct Case {
    const char* uri;
    const char* origin;
  };
  // Addresses such as about:, file: and data:, as well as text that does not parse, give the
  // string "null" rather than an empty one.
  const Case cases[] = {
      {"murbo://localhost/index.html", "murbo://localhost"},
      {"murbo://localhost", "murbo://localhost"},
      {"murbo://localhost/?q=1#x", "murbo://localhost"},
      {"MURBO://LocalHost/", "murbo://localhost"},
      {"murbo://localhost.evil/", "murbo://localhost.evil"},
      {"http://murbo.localhost:8080/a", "http://murbo.localhost:8080"},
      {"about:blank", "null"},
      {"file:///etc/passwd", "null"},
      {"data:text/html,hi", "null"},
      {"", "null"},
      {"not a uri", "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(origin_of(c.uri), c.origin) << c.uri;
}

TEST(DrawTokenBytes, AreFreshEachTime) {
  const auto first = draw_token_bytes();
  const auto second = draw_token_bytes();
  EXPECT_NE(first, second);
  EXPECT_FALSE(std::all_of(first.begin(), first.end(), [](auto b) { return b == 0; }));
}

}  // namespace
}  // namespace murbo::gtk
