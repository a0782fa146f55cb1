#include "bridge/transport.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "bridge/access_list.hpp"
#include "support/recording_windows.hpp"

namespace murbo::bridge {
namespace {

using nlohmann::json;
using testing::RecordingWindows;

constexpr std::string_view page_origin = "murbo://localhost";
constexpr std::string_view endpoint = "ipc://localhost/";

BridgeToken test_token() {
  std::array<std::uint8_t, 16> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(0x30 + i);
  return BridgeToken(bytes);
}

const std::string token = test_token().text();

std::string body_of(std::string_view operation, json args, std::string_view with_token = token) {
  return json{{"operation", operation},
              {"args", std::move(args)},
              {"callback", 1111},
              {"error", 2222},
              {"token", with_token}}
      .dump();
}

const std::string query = body_of("window.is_fullscreen", json::object());
const std::string enter = body_of("window.set_fullscreen", {{"value", true}});

// A well-formed query padded with trailing blanks to `size` bytes.
std::string padded_query(std::size_t size) {
  std::string body = query;
  body.resize(size, ' ');
  return body;
}

std::string header(const HttpReply& reply, std::string_view name) {
  for (const auto& [key, value] : reply.headers) {
    if (key == name) return value;
  }
  return "(none)";
}

class TransportTest : public ::testing::Test {
 protected:
  Router router{test_token(), default_access_list(), {std::string(page_origin)}};
  Transport transport{router, std::string(endpoint), std::string(page_origin), "main"};
  RecordingWindows windows;
};

TEST_F(TransportTest, RequestsToTheEndpointTable) {
  using Kind = Outcome::Kind;
  using Opt = std::optional<std::string_view>;
  struct Case {
    const char* what;
    std::string_view method;
    std::string_view address;
    Opt origin;
    Opt referer;
    std::optional<std::string> body;
    Kind kind;
    int status;                 // when answered
    std::string_view type;      // Content-Type, "(none)" for none
    std::string expected_body;  // exactly
    std::vector<bool> changes;  // what reached the window
  };
  const std::string json_type = "application/json";
  const std::string text_type = "text/plain; charset=utf-8";
  const std::string refused_change =
      R"({"id":2222,"payload":"window.set_fullscreen is not allowed for window `main` from this origin"})";
  // clang-format off
  const Case cases[] = {
      {"a query from the page", "POST", "ipc://localhost/window.is_fullscreen", page_origin, {},
       query, Kind::reply, 200, json_type, R"({"id":1111,"payload":false})", {}},
      {"a change from the page", "POST", "ipc://localhost/window.set_fullscreen", page_origin, {},
       enter, Kind::reply, 200, json_type, R"({"id":1111,"payload":null})", {true}},
      {"the operation percent-encoded in the address", "POST", "ipc://localhost/window%2Eis_fullscreen",
       page_origin, {}, query, Kind::reply, 200, json_type, R"({"id":1111,"payload":false})", {}},
      {"query and fragment after the operation", "POST", "ipc://localhost/window.is_fullscreen?x=1#y",
       page_origin, {}, query, Kind::reply, 200, json_type, R"({"id":1111,"payload":false})", {}},
      {"the endpoint's scheme and host in capitals", "POST", "IPC://LocalHost/window.is_fullscreen",
       page_origin, {}, query, Kind::reply, 200, json_type, R"({"id":1111,"payload":false})", {}},
      {"an address naming no operation: the body decides", "POST", "ipc://localhost/", page_origin, {},
       enter, Kind::reply, 200, json_type, R"({"id":1111,"payload":null})", {true}},
      {"an address naming another operation than the body", "POST", "ipc://localhost/window.is_fullscreen",
       page_origin, {}, enter, Kind::reply, 400, json_type,
       R"({"id":2222,"payload":"malformed bridge request: the address names window.is_fullscreen but the body names window.set_fullscreen"})", {}},
      {"an operation outside the access list", "POST", "ipc://localhost/window.set_size", page_origin, {},
       body_of("window.set_size", {{"width", 1}}), Kind::reply, 400, json_type,
       R"({"id":2222,"payload":"window.set_size is not allowed for window `main` from this origin"})", {}},
      {"another origin", "POST", "ipc://localhost/window.set_fullscreen", "https://evil.example", {},
       enter, Kind::reply, 400, json_type, refused_change, {}},
      {"the opaque origin", "POST", "ipc://localhost/window.set_fullscreen", "null", {},
       enter, Kind::reply, 400, json_type, refused_change, {}},
      {"no Origin: the Referer's origin stands in", "POST", "ipc://localhost/window.is_fullscreen", {},
       "murbo://localhost/index.html", query, Kind::reply, 200, json_type, R"({"id":1111,"payload":false})", {}},
      {"an Origin outranks a local Referer", "POST", "ipc://localhost/window.set_fullscreen",
       "https://evil.example", "murbo://localhost/index.html", enter, Kind::reply, 400, json_type, refused_change, {}},
      {"neither Origin nor Referer", "POST", "ipc://localhost/window.set_fullscreen", {}, {},
       enter, Kind::reply, 400, json_type, refused_change, {}},
      {"a malformed body with the token and an error id", "POST", "ipc://localhost/window.is_fullscreen",
       page_origin, {}, json{{"operation", "window.is_fullscreen"}, {"callback", 1}, {"error", 2222}, {"token", token}}.dump(),
       Kind::reply, 400, json_type,
       R"({"id":2222,"payload":"malformed bridge request: `args` of window.is_fullscreen is missing or not an object"})", {}},
      {"a malformed body with the token but no error id: plain text", "POST", "ipc://localhost/window.is_fullscreen",
       page_origin, {}, json{{"operation", "window.is_fullscreen"}, {"token", token}}.dump(), Kind::reply, 400, text_type,
       "malformed bridge request: `callback` is missing or not an unsigned 32-bit integer", {}},
      {"another token", "POST", "ipc://localhost/window.set_fullscreen", page_origin, {},
       body_of("window.set_fullscreen", {{"value", true}}, "00000000000000000000"), Kind::hold, 0, "", "", {}},
      {"a body of exactly the limit", "POST", "ipc://localhost/window.is_fullscreen", page_origin, {},
       padded_query(max_body_size), Kind::reply, 200, json_type, R"({"id":1111,"payload":false})", {}},
      {"a body one byte over the limit", "POST", "ipc://localhost/window.is_fullscreen", page_origin, {},
       padded_query(max_body_size + 1), Kind::hold, 0, "", "", {}},
      {"no body at all", "POST", "ipc://localhost/window.set_fullscreen", page_origin, {},
       std::nullopt, Kind::use_channel, 411, text_type, "the request's body did not reach the host", {}},
      {"an empty body", "POST", "ipc://localhost/window.set_fullscreen", page_origin, {},
       std::string(), Kind::use_channel, 411, text_type, "the request's body did not reach the host", {}},
      {"a preflight", "OPTIONS", "ipc://localhost/window.set_fullscreen", page_origin, {},
       std::nullopt, Kind::reply, 204, "(none)", "", {}},
      {"a GET", "GET", "ipc://localhost/window.is_fullscreen", page_origin, {},
       std::nullopt, Kind::reply, 405, text_type, "the bridge takes POST requests only", {}},
      {"an address outside the endpoint", "POST", "ipc://elsewhere/window.is_fullscreen", page_origin, {},
       query, Kind::reply, 404, text_type, "not a bridge address", {}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    windows = RecordingWindows{};
    const HttpRequest request{c.method, c.address, c.origin, c.referer,
                              c.body ? Opt(*c.body) : std::nullopt};
    const Outcome outcome = transport.handle(request, windows);
    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(windows.values(), c.changes);
    if (c.kind == Kind::hold) {
      EXPECT_TRUE(outcome.reply.headers.empty());
      continue;
    }
    const HttpReply& reply = outcome.reply;
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.reason, reason_phrase(c.status));
    EXPECT_FALSE(reply.reason.empty());
    EXPECT_EQ(header(reply, "Content-Type"), c.type);
    EXPECT_EQ(reply.body, c.expected_body);
    // Every answer is for the page origin alone and never cached.
    EXPECT_EQ(header(reply, "Access-Control-Allow-Origin"), page_origin);
    EXPECT_EQ(header(reply, "Cache-Control"), "no-store");
  }
}

// The same transport behind WebView2's addresses: the page and the endpoint
// as plain-HTTP origins under the loopback domain.
TEST(TransportOnWindowsAddresses, OperationsAndOriginsAsWebView2PresentsThem) {
  const Router router{test_token(), default_access_list(), {"http://murbo.localhost"}};
  const Transport transport{router, "http://ipc.localhost/", "http://murbo.localhost", "main"};
  struct Case {
    const char* what;
    std::string_view address;
    std::optional<std::string_view> origin;
    std::optional<std::string_view> referer;
    std::string body;
    int status;
    std::string expected_body;
  };
  const std::string refused =
      R"({"id":2222,"payload":"window.is_fullscreen is not allowed for window `main` from this origin"})";
  const Case cases[] = {
      {"the page",
       "http://ipc.localhost/window.is_fullscreen",
       "http://murbo.localhost",
       {},
       query,
       200,
       R"({"id":1111,"payload":false})"},
      {"an encoded operation with query and fragment",
       "http://ipc.localhost/window%2Eis_fullscreen?x=1#f",
       "http://murbo.localhost",
       {},
       query,
       200,
       R"({"id":1111,"payload":false})"},
      {"an escape that is none stays as it is",
       "http://ipc.localhost/bad%zz",
       "http://murbo.localhost",
       {},
       query,
       400,
       R"({"id":2222,"payload":"malformed bridge request: the address names bad%zz but the body names window.is_fullscreen"})"},
      {"user information passing for the page",
       "http://ipc.localhost/window.is_fullscreen",
       "http://murbo.localhost@example.com",
       {},
       query,
       400,
       refused},
      {"an opaque origin does not borrow a local Referer's",
       "http://ipc.localhost/window.is_fullscreen", "null", "http://murbo.localhost/index.html",
       query, 400, refused},
      {"the Referer when there is no Origin",
       "http://ipc.localhost/window.is_fullscreen",
       {},
       "http://murbo.localhost/index.html",
       query,
       200,
       R"({"id":1111,"payload":false})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingWindows windows;
    const Outcome outcome =
        transport.handle({"POST", c.address, c.origin, c.referer, c.body}, windows);
    ASSERT_EQ(outcome.kind, Outcome::Kind::reply);
    EXPECT_EQ(outcome.reply.status, c.status);
    EXPECT_EQ(outcome.reply.body, c.expected_body);
    EXPECT_EQ(header(outcome.reply, "Access-Control-Allow-Origin"), "http://murbo.localhost");
  }
}

TEST_F(TransportTest, PreflightAndRefusedMethodsSayWhatIsAllowed) {
  const Outcome preflight =
      transport.handle({"OPTIONS", "ipc://localhost/x", page_origin, {}, {}}, windows);
  EXPECT_EQ(header(preflight.reply, "Access-Control-Allow-Methods"), "POST");
  EXPECT_EQ(header(preflight.reply, "Access-Control-Allow-Headers"), "Content-Type");
  const Outcome get = transport.handle({"GET", "ipc://localhost/x", page_origin, {}, {}}, windows);
  EXPECT_EQ(header(get.reply, "Allow"), "POST, OPTIONS");
}

TEST_F(TransportTest, MessageChannelAnswersByTheDocumentsOrigin) {
  struct Case {
    const char* what;
    std::string text;
    std::string_view document;
    std::optional<std::string> answer;
    std::vector<bool> changes;
  };
  const Case cases[] = {
      {"a change from the page",
       enter,
       "murbo://localhost/index.html",
       R"({"id":1111,"payload":null})",
       {true}},
      {"a query from the page", query, "murbo://localhost/", R"({"id":1111,"payload":false})", {}},
      {"a document of another origin",
       enter,
       "https://evil.example/",
       R"({"id":2222,"payload":"window.set_fullscreen is not allowed for window `main` from this origin"})",
       {}},
      {"a document without an origin",
       enter,
       "about:blank",
       R"({"id":2222,"payload":"window.set_fullscreen is not allowed for window `main` from this origin"})",
       {}},
      {"another token",
       body_of("window.set_fullscreen", {{"value", true}}, "x"),
       "murbo://localhost/",
       std::nullopt,
       {}},
      {"a malformed request with no error id to run",
       json{{"token", token}}.dump(),
       "murbo://localhost/",
       std::nullopt,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    windows = RecordingWindows{};
    EXPECT_EQ(transport.handle_message(c.text, c.document, windows), c.answer);
    EXPECT_EQ(windows.values(), c.changes);
  }
}

TEST(ReasonPhrase, EveryStatusHasOne) {
  const std::pair<int, std::string_view> cases[] = {
      {200, "OK"},
      {204, "No Content"},
      {400, "Bad Request"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {411, "Length Required"},
      {500, "Internal Server Error"},
      {101, "Informational"},
      {206, "Success"},
      {302, "Redirection"},
      {418, "Client Error"},
      {503, "Server Error"},
      {0, "Server Error"},
  };
  for (const auto& [status, phrase] : cases) EXPECT_EQ(reason_phrase(status), phrase) << status;
}

TEST(OriginOf, Table) {
  struct Case {
    const char* address;
    const char* origin;
  };
  const Case cases[] = {
      {"murbo://localhost/index.html", "murbo://localhost"},
      {"murbo://localhost", "murbo://localhost"},
      {"murbo://localhost/?q=1#x", "murbo://localhost"},
      {"murbo://localhost?q=1", "murbo://localhost"},
      {"MURBO://LocalHost/", "murbo://localhost"},
      {"murbo://localhost.evil/", "murbo://localhost.evil"},
      {"http://murbo.localhost:8080/a", "http://murbo.localhost:8080"},
      {"http://user:pass@murbo.localhost/a", "http://murbo.localhost"},
      {"http://evil.example\\@murbo.localhost/", "http://evil.example"},
      {"about:blank", "null"},
      {"file:///etc/passwd", "null"},
      {"data:text/html,hi", "null"},
      {"null", "null"},
      {"", "null"},
      {"://localhost/", "null"},
      {"1http://localhost/", "null"},
      {"not a uri", "null"},
      {"ht tp://localhost/", "null"},
      {"http://:80/", "null"},
      {"http://local host/", "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(origin_of(c.address), c.origin) << c.address;
}

TEST(HeldRequests, KeepsTheNewestAndHandsBackTheOldestBeyondTheBound) {
  HeldRequests<int> held;
  for (int i = 0; i < static_cast<int>(max_held_requests); ++i) {
    EXPECT_EQ(held.hold(i), std::nullopt);
  }
  EXPECT_EQ(held.hold(1000), 0);
  EXPECT_EQ(held.hold(1001), 1);
  EXPECT_EQ(held.size(), max_held_requests);
  // One the caller could not end stays held, as the oldest, and is the next
  // one handed back.
  held.keep_oldest(1);
  EXPECT_EQ(held.hold(1002), 1);
  const auto released = held.release_all();
  ASSERT_EQ(released.size(), max_held_requests + 1);
  EXPECT_EQ(released.front(), 2);
  EXPECT_EQ(released.back(), 1002);
  EXPECT_EQ(held.size(), 0u);
}

}  // namespace
}  // namespace murbo::bridge
