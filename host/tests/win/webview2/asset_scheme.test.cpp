#include "win/webview2/asset_scheme.hpp"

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
  const auto context = make_app_context(TargetPlatform::windows, embedded_assets());
  std::string bridge = context.bridge_endpoint;
  bridge.pop_back();  // the endpoint base ends with "/"
  return {context.page_origin, context.asset_prefix, bridge};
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

TEST(AssetScheme, OriginsComeFromTheWindowsContext) {
  const WebOrigins origins = windows_origins();
  EXPECT_EQ(origins.page, "http://murbo.localhost");
  EXPECT_EQ(origins.asset_prefix, "murbo://localhost");
  EXPECT_EQ(origins.bridge, "http://ipc.localhost");
}

TEST(AssetScheme, RequestsAreToldApartAndPageAddressesRewritten) {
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

TEST(AssetScheme, RewrittenAddressesNameTheAssetTheHandlerServes) {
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

TEST(AssetScheme, HeadersAreWrittenInOrderWithoutLineBreaks) {
  EXPECT_EQ(format_headers({}), "");
  EXPECT_EQ(format_headers({{"Content-Type", "text/html"},
                            {"Access-Control-Allow-Origin", "http://murbo.localhost"}}),
            "Content-Type: text/html\r\nAccess-Control-Allow-Origin: http://murbo.localhost");
  // A value carrying CR/LF cannot add a header of its own.
  EXPECT_EQ(format_headers({{"X-A", "one\r\nSet-Cookie: two"}, {"X\nB", "3"}}),
            "X-A: oneSet-Cookie: two\r\nXB: 3");
}

TEST(AssetScheme, WebMessagesAreOneJsonStringInPlainAscii) {
  // An answer with characters that end a line in JavaScript source and a
  // quote: it must arrive as data, byte for byte.
  const std::string text = "bad \"label\" \xE2\x80\xA8 \xE2\x80\xA9 </script> \xE5\x85\xA8";
  const std::string answer = nlohmann::json{{"id", 7}, {"payload", text}}.dump();
  const std::string json = web_message_json(answer);
  for (unsigned char c : json) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << int(c);
  const auto outer = nlohmann::json::parse(json);
  ASSERT_TRUE(outer.is_string());
  EXPECT_EQ(outer.get<std::string>(), answer);
  // A stray byte becomes U+FFFD rather than a failure.
  EXPECT_EQ(nlohmann::json::parse(web_message_json("a\xFF")).get<std::string>(), "a\xEF\xBF\xBD");
}

}  // namespace
}  // namespace murbo::win
