#include "win/webview2/web_address.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/app_context.hpp"
#include "core/asset_handler.hpp"

namespace murbo::win {
namespace {

WebOrigins windows_origins() {
  return origins_of(make_app_context(TargetPlatform::windows, embedded_assets()));
}

const char* target_name(RequestTarget target) {
  switch (target) {
    case RequestTarget::page:
      return "page";
    case RequestTarget::bridge:
      return "bridge";
    case RequestTarget::other:
      return "other";
  }
  return "?";
}

TEST(WebAddress, OriginsComeFromTheWindowsContext) {
  const WebOrigins origins = windows_origins();
  EXPECT_EQ(origins.page, "http://murbo.localhost");
  EXPECT_EQ(origins.asset_prefix, "murbo://localhost");
  EXPECT_EQ(origins.bridge, "http://ipc.localhost");
}

TEST(WebAddress, RequestsAreToldApartAndPageAddressesRewritten) {
  struct Case {
    const char* url;
    RequestTarget target;
    std::optional<std::string> asset_url;
  };
  const std::vector<Case> cases = {
      {"http://murbo.localhost/index.html", RequestTarget::page, "murbo://localhost/index.html"},
      {"http://murbo.localhost/", RequestTarget::page, "murbo://localhost/"},
      {"http://murbo.localhost", RequestTarget::page, "murbo://localhost/"},
      {"http://murbo.localhost?x=1", RequestTarget::page, "murbo://localhost/?x=1"},
      {"http://murbo.localhost/style.css?v=2#top", RequestTarget::page,
       "murbo://localhost/style.css?v=2#top"},
      {"HTTP://Murbo.LocalHost/app.js", RequestTarget::page, "murbo://localhost/app.js"},
      {"http://murbo.localhost/app%2Ejs", RequestTarget::page, "murbo://localhost/app%2Ejs"},
      // Look-alikes of the page origin are not the page.
      {"http://murbo.localhost.example.com/index.html", RequestTarget::other, std::nullopt},
      {"http://murbo.localhost:8080/index.html", RequestTarget::other, std::nullopt},
      {"https://murbo.localhost/index.html", RequestTarget::other, std::nullopt},
      {"http://example.com/http://murbo.localhost/", RequestTarget::other, std::nullopt},
      {"http://ipc.localhost/window.is_fullscreen", RequestTarget::bridge, std::nullopt},
      {"http://ipc.localhostx/window.is_fullscreen", RequestTarget::other, std::nullopt},
      {"", RequestTarget::other, std::nullopt},
  };
  const WebOrigins origins = windows_origins();
  for (const Case& c : cases) {
    EXPECT_STREQ(target_name(classify_request(c.url, origins)), target_name(c.target)) << c.url;
    EXPECT_EQ(asset_url_for(c.url, origins), c.asset_url) << c.url;
  }
}

TEST(WebAddress, RewrittenAddressesNameTheAssetTheHandlerServes) {
  // The rewrite must hand serve_asset an address under its own prefix, so
  // the path survives intact (the fallback to the document would hide it).
  const WebOrigins origins = windows_origins();
  const auto& store = embedded_assets();
  for (const char* name : {"/app.js", "/style.css", "/murbo.png"}) {
    SCOPED_TRACE(name);
    const auto url = asset_url_for(std::string("http://murbo.localhost") + name, origins);
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(request_path(*url), name);
    const auto response = serve_asset(store, *url, origins.page, "default-src 'self'");
    EXPECT_TRUE(response.body == store.lookup(name).value());
  }
}

TEST(WebAddress, HeadersAreWrittenInOrderWithoutLineBreaks) {
  EXPECT_EQ(format_headers({}), "");
  EXPECT_EQ(format_headers({{"Content-Type", "text/html"},
                            {"Access-Control-Allow-Origin", "http://murbo.localhost"}}),
            "Content-Type: text/html\r\nAccess-Control-Allow-Origin: http://murbo.localhost");
  // A value carrying CR/LF cannot add a header of its own.
  EXPECT_EQ(format_headers({{"X-A", "one\r\nSet-Cookie: two"}, {"X\nB", "3"}}),
            "X-A: oneSet-Cookie: two\r\nXB: 3");
}

}  // namespace
}  // namespace murbo::win
