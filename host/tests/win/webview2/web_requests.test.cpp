/*
 * Checks the address, header and answer helpers behind web request handling, with no web view or
 * window involved. The allowed origins are taken from the Windows app context, and tables of
 * addresses are then run through classification, rewriting, operation naming and origin
 * extraction, so each expected value is compared as plain text. The later tests feed a real router
 * and turn its replies into HTTP answers or fallback-channel JSON. The tests share no state: each
 * builds the origins, token and router it needs.
 */
#include "win/webview2/web_requests.hpp"

#include <array>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "bridge/access_list.hpp"
#include "bridge/router.hpp"
#include "core/app_context.hpp"
#include "core/asset_handler.hpp"
#include "test_runner.hpp"

namespace {

using murbo::win::RequestTarget;
using murbo::win::WebOrigins;

// Derives the three allowed origins from the same context the program builds, so the tables below
// also notice a change in that context. The helpers compare origins, which have no trailing slash,
// while the context stores the bridge as an endpoint base.
WebOrigins windows_origins() {
  const auto context =
      murbo::make_app_context(murbo::TargetPlatform::windows, murbo::embedded_assets());
  std::string bridge = context.bridge_endpoint;
  bridge.pop_back();  // the endpoint base ends with "/"
  return {context.page_origin, context.asset_prefix, bridge};
}

// Gives the enum a printable form, so that a mismatch is compared and reported as words. A new
// enumerator needs a case here, or it would be compared as "?".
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

MURBO_TEST(origins_come_from_the_windows_context) {
  const WebOrigins origins = windows_origins();
  CHECK_EQ(origins.page, std::string("http://murbo.localhost"));
  CHECK_EQ(origins.asset_prefix, std::string("murbo://localhost"));
  CHECK_EQ(origins.bridge, std::string("http://ipc.localhost"));
}

MURBO_TEST(requests_are_told_apart_and_page_addresses_rewritten) {
  struct Case {
    const char* url;
    RequestTarget target;
    // Empty for bridge and other addresses, which must not be rewritten at all.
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
    // The check's result is used to print the address after a mismatch, since the two target names
    // alone do not tell which row failed.
    if (!CHECK_EQ(std::string(target_name(murbo::win::classify_request(c.url, origins))),
                  std::string(target_name(c.target)))) {
      std::printf("    for %s\n", c.url);
    }
    const auto rewritten = murbo::win::asset_url_for(c.url, origins);
    // Compares two optionals: two empty ones are equal, and an empty one never equals a string.
    // Rows with nullopt therefore prove that no rewrite was made.
    if (!CHECK(rewritten == c.asset_url)) {
      std::printf("    for %s got %s\n", c.url, rewritten ? rewritten->c_str() : "(none)");
    }
  }
}

MURBO_TEST(rewritten_addresses_name_the_asset_the_handler_serves) {
  // The rewrite must hand serve_asset an address under its own prefix, so
  // the path survives intact (the fallback to the document would hide it).
  const WebOrigins origins = windows_origins();
  const auto& store = murbo::embedded_assets();
  // These three are not the document, so a path damaged on the way would bring back a different
  // body from the one looked up by name.
  for (const char* name : {"/app.js", "/style.css", "/murbo.png"}) {
    const auto url =
        murbo::win::asset_url_for(std::string("http://murbo.localhost") + name, origins);
    // The address is dereferenced just below, so the test has to stop here when there is none.
    REQUIRE(url.has_value());
    CHECK_EQ(murbo::request_path(*url), std::string(name));
    // Passes the page origin and a short policy only because the call needs them; this test looks
    // at the body alone.
    const auto response = murbo::serve_asset(store, *url, origins.page, "default-src 'self'");
    CHECK(response.body == store.lookup(name).value());
  }
}

// The operation is the path without its leading slash, percent-decoded, with query and fragment
// cut off: "/window%2Eset_fullscreen?x=1#f" gives "window.set_fullscreen". A malformed escape such
// as %zz stays as it was written. An address outside the bridge origin gives an empty name, as
// does a bridge address with no path.
MURBO_TEST(bridge_addresses_name_their_operation) {
  const WebOrigins origins = windows_origins();
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"http://ipc.localhost/window.is_fullscreen", "window.is_fullscreen"},
      {"http://ipc.localhost/window%2Eset_fullscreen?x=1#f", "window.set_fullscreen"},
      {"http://ipc.localhost/", ""},
      {"http://ipc.localhost", ""},
      {"http://ipc.localhost/bad%zz", "bad%zz"},
      {"http://murbo.localhost/window.is_fullscreen", ""},
  };
  for (const auto& [url, operation] : cases) {
    CHECK_EQ(murbo::win::bridge_operation_for(url, origins), std::string(operation));
  }
}

MURBO_TEST(origins_of_addresses) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"http://murbo.localhost/index.html", "http://murbo.localhost"},
      {"HTTP://MURBO.LOCALHOST/Index.html", "http://murbo.localhost"},
      {"http://murbo.localhost", "http://murbo.localhost"},
      {"http://murbo.localhost?q", "http://murbo.localhost"},
      {"http://127.0.0.1:8080/x", "http://127.0.0.1:8080"},
      // User information must not pass for the host.
      {"http://murbo.localhost@example.com/", "http://example.com"},
      {"about:blank", ""},
      {"data:text/html,<p>", ""},
      {"file:///C:/page.html", ""},
      {"://murbo.localhost/", ""},
      {"not a url", ""},
  };
  for (const auto& [url, origin] : cases) CHECK_EQ(murbo::win::origin_of(url), std::string(origin));
}

// The first argument is the Origin header and the second the referrer. A missing header falls back
// to the origin of the referrer, while a header of "null" counts as present and gives an empty
// origin without looking at the referrer.
MURBO_TEST(request_origin_prefers_the_origin_header) {
  using murbo::win::request_origin;
  CHECK_EQ(request_origin("http://murbo.localhost", "http://example.com/x"),
           std::string("http://murbo.localhost"));
  CHECK_EQ(request_origin(std::nullopt, "http://murbo.localhost/index.html"),
           std::string("http://murbo.localhost"));
  // An opaque origin stays opaque: a local referrer must not lend it ours.
  CHECK_EQ(request_origin("null", "http://murbo.localhost/index.html"), std::string());
  CHECK_EQ(request_origin("null", std::nullopt), std::string());
  CHECK_EQ(request_origin(std::nullopt, std::nullopt), std::string());
}

MURBO_TEST(headers_are_written_in_order_without_line_breaks) {
  using murbo::win::format_headers;
  // An empty list gives an empty string, and the lines are joined by CR/LF with none after the
  // last one.
  CHECK_EQ(format_headers({}), std::string());
  CHECK_EQ(format_headers({{"Content-Type", "text/html"},
                           {"Access-Control-Allow-Origin", "http://murbo.localhost"}}),
           std::string(
               "Content-Type: text/html\r\nAccess-Control-Allow-Origin: http://murbo.localhost"));
  // A value carrying CR/LF cannot add a header of its own.
  CHECK_EQ(format_headers({{"X-A", "one\r\nSet-Cookie: two"}, {"X\nB", "3"}}),
           std::string("X-A: oneSet-Cookie: two\r\nXB: 3"));
}

// A status without its own phrase takes one from its class, as 299 gives "Success" and 418 "Client
// Error". A value outside the known classes, such as 0, ends as "Server Error", so the phrase is
// never empty for the statuses listed.
MURBO_TEST(reason_phrases_for_the_statuses_we_send) {
  const std::vector<std::pair<int, std::string_view>> cases = {
      {200, "OK"},
      {204, "No Content"},
      {400, "Bad Request"},
      {405, "Method Not Allowed"},
      {411, "Length Required"},
      {500, "Internal Server Error"},
      // Statuses without a phrase of their own still get one.
      {299, "Success"},
      {418, "Client Error"},
      {503, "Server Error"},
      {0, "Server Error"},
  };
  for (const auto& [status, phrase] : cases) {
    if (!CHECK_EQ(murbo::win::reason_phrase(status), phrase)) std::printf("    for %d\n", status);
  }
}

// The smallest window set the router can work with: one window, "main", which is never fullscreen.
// The granted query below therefore has a fixed answer of false, and changes are ignored.
struct NoWindows final : murbo::bridge::WindowOps {
  bool has_window(std::string_view label) override { return label == "main"; }
  bool is_fullscreen(std::string_view) override { return false; }
  void set_fullscreen(std::string_view, bool) override {}
};

// Returns the first header whose name matches exactly, including case. A missing header gives a
// text that no expected value equals, so the comparison fails visibly instead of throwing.
std::string header(const murbo::win::HttpAnswer& answer, const std::string& name) {
  for (const auto& [key, value] : answer.headers) {
    if (key == name) return value;
  }
  return "(absent)";
}

MURBO_TEST(bridge_answers_carry_the_router_message_to_the_page_origin) {
  std::array<std::uint8_t, 16> bytes{};
  murbo::bridge::BridgeToken token(bytes);
  // The router gets the token the bodies below carry and the one origin they are sent from, so
  // neither decides the outcome; only the operation differs between the two calls.
  murbo::bridge::Router router(token, murbo::bridge::default_access_list(),
                               {"http://murbo.localhost"});
  NoWindows windows;
  // Builds a request as the page would send it. The two callback numbers differ so that the id in
  // a reply tells which way it went: 11 for a result, 12 for a refusal.
  auto body = [&](const char* operation, const nlohmann::json& args) {
    return nlohmann::json{{"operation", operation},
                          {"args", args},
                          {"callback", 11},
                          {"error", 12},
                          {"token", token.text()}}
        .dump();
  };

  const auto granted = murbo::win::bridge_http_answer(
      router.handle_body(body("window.is_fullscreen", {{"label", "main"}}),
                         "http://murbo.localhost", "main", windows),
      "http://murbo.localhost");
  CHECK_EQ(granted.status, 200);
  CHECK_EQ(header(granted, "Content-Type"), std::string("application/json"));
  CHECK_EQ(header(granted, "Access-Control-Allow-Origin"), std::string("http://murbo.localhost"));
  // The payload is the JSON value false itself, not the text "false".
  CHECK_EQ(nlohmann::json::parse(granted.body), (nlohmann::json{{"id", 11}, {"payload", false}}));

  const auto refused = murbo::win::bridge_http_answer(
      router.handle_body(body("window.set_size", nlohmann::json::object()),
                         "http://murbo.localhost", "main", windows),
      "http://murbo.localhost");
  // A refusal is still sent to the page origin with a readable message, so the page can run its
  // error callback.
  CHECK_EQ(refused.status, 400);
  const auto message = nlohmann::json::parse(refused.body);
  CHECK_EQ(message["id"], nlohmann::json(12));
  // is_string is tested first because get<std::string> throws on any other JSON type.
  CHECK(message["payload"].is_string() &&
        message["payload"].get<std::string>().find("window.set_size") != std::string::npos);
}

// A preflight is answered with 204, no body and POST as the allowed method. Any other method gets
// 405, whose Allow header also names OPTIONS.
MURBO_TEST(preflight_and_other_methods_on_the_bridge) {
  const auto preflight = murbo::win::bridge_preflight_answer("http://murbo.localhost");
  CHECK_EQ(preflight.status, 204);
  CHECK_EQ(header(preflight, "Access-Control-Allow-Origin"), std::string("http://murbo.localhost"));
  CHECK_EQ(header(preflight, "Access-Control-Allow-Methods"), std::string("POST"));
  CHECK(preflight.body.empty());
  const auto other = murbo::win::bridge_method_not_allowed("http://murbo.localhost");
  CHECK_EQ(other.status, 405);
  CHECK_EQ(header(other, "Allow"), std::string("POST, OPTIONS"));
}

MURBO_TEST(fallback_answers_are_one_json_string_in_plain_ascii) {
  using Kind = murbo::bridge::Answer::Kind;
  // A failure text with characters that end a line in JavaScript source and
  // a quote: it must arrive as data, byte for byte.
  const std::string text = "bad \"label\" \xE2\x80\xA8 \xE2\x80\xA9 </script> \xE5\x85\xA8";
  // An answer holds its payload as JSON text, so the failure text is serialised before it goes in.
  // The id 7 must come out again below.
  const murbo::bridge::Answer refused{Kind::reject, nlohmann::json(text).dump(), 7u};
  const auto json = murbo::win::fallback_answer_json(refused);
  REQUIRE(json.has_value());
  // Printable ASCII runs from 0x20 to 0x7E, so line breaks, U+2028 and U+2029 may appear only as
  // escapes. Reading the bytes as unsigned keeps values from 0x80 up from turning negative.
  for (unsigned char c : *json) CHECK(c >= 0x20 && c < 0x7F);
  const auto outer = nlohmann::json::parse(*json);
  REQUIRE(outer.is_string());
  // Two parses are needed: the first removes the outer string, the second reads the message held
  // inside it.
  const auto inner = nlohmann::json::parse(outer.get<std::string>());
  CHECK_EQ(inner["id"], nlohmann::json(7));
  CHECK_EQ(inner["payload"], nlohmann::json(text));

  // A resolved answer goes through the same wrapping, and its string content must be exactly the
  // text of message().
  const murbo::bridge::Answer resolved{Kind::resolve, "true", 9u};
  CHECK_EQ(nlohmann::json::parse(murbo::win::fallback_answer_json(resolved).value()),
           nlohmann::json(resolved.message()));

  // Nothing goes back for a dropped request or one that named no callback.
  CHECK(!murbo::win::fallback_answer_json(murbo::bridge::Answer{}).has_value());
  // Without a callback number there is nothing in the page to address the result to, even though
  // the operation succeeded.
  CHECK(!murbo::win::fallback_answer_json({Kind::resolve, "true", std::nullopt}).has_value());
}

}  // namespace
