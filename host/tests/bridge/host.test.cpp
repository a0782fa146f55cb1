#include "bridge/host.hpp"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/recording_windows.hpp"

namespace murbo::bridge {
namespace {

using nlohmann::json;
using testing::RecordingWindows;

BridgeToken token_of(std::uint8_t seed) {
  std::array<std::uint8_t, BridgeToken::byte_count> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(seed + i);
  return BridgeToken(bytes);
}

const BridgeToken right_token = token_of(0x30);
const BridgeToken wrong_token = token_of(0x50);

std::string body_of(std::string_view operation, json args, const BridgeToken& with) {
  return json{{"operation", operation},
              {"args", std::move(args)},
              {"callback", 11},
              {"error", 22},
              {"token", with.text()}}
      .dump();
}

// A request as the test adapter sees it: a number, and what became of it.
struct TestRequest final : PendingRequest {
  explicit TestRequest(int id) : id(id) {}
  int id;
};

// The adapter interface's own test double: it records every call and can be
// told to refuse replies, holds and releases, as an engine might.
struct TestAdapter final : Adapter {
  struct Event {
    std::string what;  // "reply", "hold", "release", "refused reply", …
    int request = 0;
    int status = 0;
    bool readable = false;  // the reply names the page as allowed to read it
  };
  std::vector<Event> events;
  std::vector<std::string> messages;
  int reply_failures = 0;  // the next this many replies fail
  bool can_hold = true;
  bool can_release = true;

  bool send_reply(PendingRequest& request, const HttpReply& reply) override {
    const int id = static_cast<TestRequest&>(request).id;
    bool readable = false;
    for (const auto& [name, value] : reply.headers) {
      readable = readable || name == "Access-Control-Allow-Origin";
    }
    if (reply_failures > 0) {
      --reply_failures;
      events.push_back({"refused reply", id, reply.status, readable});
      return false;
    }
    events.push_back({"reply", id, reply.status, readable});
    return true;
  }
  bool hold(PendingRequest& request) override {
    events.push_back({can_hold ? "hold" : "refused hold", static_cast<TestRequest&>(request).id});
    return can_hold;
  }
  bool release(PendingRequest& request) override {
    events.push_back(
        {can_release ? "release" : "refused release", static_cast<TestRequest&>(request).id});
    return can_release;
  }
  void post_message(const std::string& message) override { messages.push_back(message); }

  std::vector<std::string> whats() const {
    std::vector<std::string> out;
    for (const auto& event : events) out.push_back(event.what);
    return out;
  }
};

HostSettings settings() {
  return {right_token, default_access_list(), "ipc://localhost/", "murbo://localhost", "main"};
}

struct Fixture {
  TestAdapter adapter;
  RecordingWindows windows;
  std::unique_ptr<BridgeHost> host = std::make_unique<BridgeHost>(settings(), adapter, windows);
  int next_id = 1;

  int post(std::string_view operation, const std::string& body, std::string_view method = "POST") {
    const int id = next_id++;
    const std::string address = "ipc://localhost/" + std::string(operation);
    host->on_request(std::make_unique<TestRequest>(id),
                     {method, address, "murbo://localhost", std::nullopt, body});
    return id;
  }
  int query(const BridgeToken& with) {
    return post("window.is_fullscreen", body_of("window.is_fullscreen", json::object(), with));
  }
};

TEST(BridgeHost, EachRequestIsAnsweredOrHeldTable) {
  struct Case {
    const char* name;
    std::string method;
    std::string body;
    std::string event;  // what the adapter is asked to do
    int status;         // of the reply; 0 for a hold
    bool readable;      // whether the page may read that reply
  };
  const std::vector<Case> cases = {
      {"a query with the token", "POST",
       body_of("window.is_fullscreen", json::object(), right_token), "reply", 200, true},
      {"a refused argument", "POST", body_of("window.is_fullscreen", {{"label", 5}}, right_token),
       "reply", 400, true},
      {"a wrong token", "POST", body_of("window.is_fullscreen", json::object(), wrong_token),
       "hold", 0, false},
      {"not a request at all", "POST", "{not json", "hold", 0, false},
      {"far larger than any request", "POST", std::string(70000, ' '), "hold", 0, false},
      {"a body that never arrived", "POST", "", "reply", 411, true},
      {"a preflight", "OPTIONS", "", "reply", 204, true},
      {"another method", "GET", "", "reply", 405, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.post("window.is_fullscreen", c.body, c.method);
    ASSERT_EQ(f.adapter.events.size(), std::size_t{1});
    EXPECT_EQ(f.adapter.events[0].what, c.event);
    EXPECT_EQ(f.adapter.events[0].status, c.status);
    EXPECT_EQ(f.adapter.events[0].readable, c.readable);
    EXPECT_EQ(f.host->held_count(), c.event == "hold" ? 1u : 0u);
  }
}

TEST(BridgeHost, HeldRequestsAreBoundedAndEndWithTheirDocument) {
  Fixture f;
  std::vector<int> ids;
  for (std::size_t i = 0; i < max_held_requests + 2; ++i) ids.push_back(f.query(wrong_token));
  EXPECT_EQ(f.host->held_count(), max_held_requests);
  // The two oldest made room, in order.
  std::vector<int> released;
  for (const auto& event : f.adapter.events) {
    if (event.what == "release") released.push_back(event.request);
  }
  EXPECT_EQ(released, (std::vector<int>{ids[0], ids[1]}));

  f.adapter.events.clear();
  f.host->on_new_document();
  EXPECT_EQ(f.host->held_count(), 0u);
  EXPECT_EQ(f.adapter.events.size(), max_held_requests);
  EXPECT_EQ(f.adapter.events.front().request, ids[2]);  // oldest first
}

TEST(BridgeHost, NoRequestIsEverLeftToGoOnToTheNetwork) {
  struct Case {
    const char* name;
    bool right;  // the right token (answered), else held
    int reply_failures;
    bool can_hold;
    std::vector<std::string> events;
    int last_status;  // of the last reply event
  };
  const std::vector<Case> cases = {
      {"the answer fails: a bare 500", true, 1, true, {"refused reply", "reply"}, 500},
      {"the 500 fails too: held", true, 2, true, {"refused reply", "refused reply", "hold"}, 500},
      // A request to be held that cannot be deferred fails closed, with
      // nothing the page can read.
      {"cannot be held: 503", false, 0, false, {"refused hold", "reply"}, 503},
      {"cannot be held, 503 refused: 500",
       false,
       1,
       false,
       {"refused hold", "refused reply", "reply"},
       500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.adapter.reply_failures = c.reply_failures;
    f.adapter.can_hold = c.can_hold;
    f.query(c.right ? right_token : wrong_token);
    EXPECT_EQ(f.adapter.whats(), c.events);
    int last_status = 0;
    bool readable = true;
    for (const auto& event : f.adapter.events) {
      if (event.what.ends_with("reply")) {
        last_status = event.status;
        readable = event.readable;
      }
    }
    EXPECT_EQ(last_status, c.last_status);
    if (!c.right) {
      EXPECT_FALSE(readable);
    }
  }
}

TEST(BridgeHost, ARequestThatCannotBeEndedStaysHeldUntilTheWebViewCloses) {
  Fixture f;
  f.query(wrong_token);
  f.adapter.can_release = false;
  f.host->on_new_document();
  EXPECT_EQ(f.host->held_count(), 1u);  // completing it would send it on
  f.adapter.can_release = true;
  f.host->on_new_document();
  EXPECT_EQ(f.host->held_count(), 0u);

  f.query(wrong_token);
  f.adapter.can_release = false;
  f.host->on_close();  // a closed web view sends nothing on: let go of
  EXPECT_EQ(f.host->held_count(), 0u);
  // And it serves the next web view.
  f.query(right_token);
  EXPECT_EQ(f.adapter.events.back().what, "reply");
  EXPECT_EQ(f.adapter.events.back().status, 200);
}

TEST(BridgeHost, MessageChannelAnswersOnlyTheScriptsRequests) {
  Fixture f;
  f.host->on_message(body_of("window.set_fullscreen", {{"value", true}}, right_token),
                     "murbo://localhost/index.html");
  ASSERT_EQ(f.adapter.messages.size(), 1u);
  EXPECT_EQ(json::parse(f.adapter.messages[0]), (json{{"id", 11}, {"payload", nullptr}}));
  EXPECT_TRUE(f.windows.fullscreen["main"]);
  f.host->on_message(body_of("window.set_fullscreen", {{"value", false}}, wrong_token),
                     "murbo://localhost/index.html");
  f.host->on_message(body_of("window.set_fullscreen", {{"value", false}}, right_token),
                     "https://elsewhere.example/");
  ASSERT_EQ(f.adapter.messages.size(), 2u);  // the refusal of the foreign origin only
  EXPECT_EQ(json::parse(f.adapter.messages[1])["id"], 22);
  EXPECT_TRUE(f.windows.fullscreen["main"]);
}

TEST(BridgeHost, TheScriptCarriesTheTokenAndTheChannel) {
  Fixture f;
  const std::string webkit = f.host->script(FallbackChannel::webkit_message_handler);
  const std::string webview2 = f.host->script(FallbackChannel::webview2_post_message);
  EXPECT_NE(webkit.find(right_token.text()), std::string::npos);
  EXPECT_NE(webkit.find("\"webkit\""), std::string::npos);
  EXPECT_NE(webview2.find("\"webview2\""), std::string::npos);
  std::string copy = webkit;
  wipe(copy);
  EXPECT_EQ(copy, std::string(webkit.size(), '\0'));
}

TEST(JsonStringLiteral, IsOneJsonStringInPlainAscii) {
  // An answer with characters that end a line in JavaScript source and a
  // quote: it must arrive as data, byte for byte.
  const std::string text = "bad \"label\" \xE2\x80\xA8 \xE2\x80\xA9 </script> \xE5\x85\xA8";
  const std::string answer = nlohmann::json{{"id", 7}, {"payload", text}}.dump();
  const std::string json = json_string_literal(answer);
  for (unsigned char c : json) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << int(c);
  const auto outer = nlohmann::json::parse(json);
  ASSERT_TRUE(outer.is_string());
  EXPECT_EQ(outer.get<std::string>(), answer);
  // A stray byte becomes U+FFFD rather than a failure.
  EXPECT_EQ(nlohmann::json::parse(json_string_literal("a\xFF")).get<std::string>(),
            "a\xEF\xBF\xBD");
}

}  // namespace
}  // namespace murbo::bridge
