#include "bridge/router.hpp"

#include <gtest/gtest.h>

#include <map>

#include "support/recording_windows.hpp"

namespace murbo::bridge {
namespace {

using nlohmann::json;
using testing::RecordingWindows;

constexpr std::string_view page_origin = "murbo://localhost";

BridgeToken test_token() {
  std::array<std::uint8_t, 16> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(0xA0 + i);
  return BridgeToken(bytes);
}

class RouterTest : public ::testing::Test {
 protected:
  Router router{test_token(), default_access_list(), {std::string(page_origin)}};
  RecordingWindows windows{"main", "second"};

  BridgeRequest request(std::string operation, json args) const {
    return {std::move(operation), std::move(args), 1111, 2222, router.token().text()};
  }
  Answer handle(const BridgeRequest& r, std::string_view origin = page_origin,
                std::string_view sender = "main") {
    return router.handle(r, origin, sender, windows);
  }
};

// Every refusal: rejected to the error callback, its text naming `needles`,
// and the windows untouched.
void expect_refused(const Answer& answer, const std::vector<std::string_view>& needles,
                    const RecordingWindows& windows) {
  ASSERT_EQ(answer.kind, Answer::Kind::reject);
  EXPECT_EQ(answer.target, 2222u);
  const json text = json::parse(answer.json);
  ASSERT_TRUE(text.is_string()) << answer.json;
  for (const std::string_view needle : needles) {
    EXPECT_NE(text.get<std::string>().find(needle), std::string::npos)
        << "'" << text.get<std::string>() << "' lacks '" << needle << "'";
  }
  EXPECT_TRUE(windows.changes.empty());
}

TEST_F(RouterTest, QueryAndChangeOfTheSendingWindow) {
  Answer answer = handle(request("window.is_fullscreen", {}));
  EXPECT_EQ(answer.kind, Answer::Kind::resolve);
  EXPECT_EQ(answer.json, "false");
  EXPECT_EQ(answer.target, 1111u);

  answer = handle(request("window.set_fullscreen", {{"value", true}}));
  EXPECT_EQ(answer.kind, Answer::Kind::resolve);
  EXPECT_EQ(answer.json, "null");
  EXPECT_EQ(answer.target, 1111u);
  EXPECT_EQ(windows.changes, (std::vector<std::pair<std::string, bool>>{{"main", true}}));

  // A query after the change sees it.
  EXPECT_EQ(handle(request("window.is_fullscreen", {{"label", "main"}})).json, "true");
}

TEST_F(RouterTest, LabelPicksTheTargetWindow) {
  EXPECT_EQ(handle(request("window.set_fullscreen", {{"label", "second"}, {"value", true}})).kind,
            Answer::Kind::resolve);
  EXPECT_EQ(windows.changes, (std::vector<std::pair<std::string, bool>>{{"second", true}}));
  EXPECT_EQ(windows.fullscreen["main"], false);
}

TEST_F(RouterTest, Refusals) {
  struct Case {
    const char* what;
    BridgeRequest request;
    std::string_view origin;
    std::string_view sender;
    std::vector<std::string_view> needles;
  };
  const Case cases[] = {
      {"a window change outside the list",
       request("window.set_size", {{"width", 10}}),
       page_origin,
       "main",
       {"window.set_size", "not allowed"}},
      {"a remote origin",
       request("window.is_fullscreen", {}),
       "https://example.com",
       "main",
       {"window.is_fullscreen", "not allowed"}},
      {"the page origin's look-alike",
       request("window.is_fullscreen", {}),
       "murbo://localhost.evil",
       "main",
       {"not allowed"}},
      {"a null origin",
       request("window.set_fullscreen", {{"value", true}}),
       "null",
       "main",
       {"not allowed"}},
      {"a window outside the patterns",
       request("window.is_fullscreen", {}),
       page_origin,
       "second",
       {"window.is_fullscreen", "second"}},
      {"granted but not carried",
       request("window.is_maximized", {}),
       page_origin,
       "main",
       {"unknown operation", "window.is_maximized"}},
      {"a change without value",
       request("window.set_fullscreen", {{"label", "main"}}),
       page_origin,
       "main",
       {"`value`", "window.set_fullscreen", "missing"}},
      {"value of the wrong type",
       request("window.set_fullscreen", {{"value", "true"}}),
       page_origin,
       "main",
       {"`value`", "window.set_fullscreen", "boolean", "string"}},
      {"value null",
       request("window.set_fullscreen", {{"value", nullptr}}),
       page_origin,
       "main",
       {"`value`", "boolean", "null"}},
      {"label of the wrong type",
       request("window.is_fullscreen", {{"label", 7}}),
       page_origin,
       "main",
       {"`label`", "window.is_fullscreen", "string", "number"}},
      {"an unknown label",
       request("window.set_fullscreen", {{"label", "nope"}, {"value", true}}),
       page_origin,
       "main",
       {"nope", "no window"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_refused(handle(c.request, c.origin, c.sender), c.needles, windows);
  }
  EXPECT_EQ(windows.queries, 0);
}

// Whatever the table holds: granted to the page's window, answered for a
// well-formed request, and refused naming each required argument left out
// or mistyped, with the window untouched.
TEST_F(RouterTest, EveryOperationOfTheTableIsGrantedAndChecksItsArguments) {
  ASSERT_FALSE(operations().empty());
  for (const Operation& operation : operations()) {
    SCOPED_TRACE(std::string(operation.name));
    windows = RecordingWindows{"main", "second"};
    EXPECT_EQ(find_operation(operation.name), &operation);
    json full = json::object();
    for (const Argument& argument : operation.arguments) {
      full[std::string(argument.name)] =
          argument.type == ArgumentType::boolean ? json(false) : json("text");
    }
    for (const Argument& argument : operation.arguments) {
      json missing = full;
      missing.erase(std::string(argument.name));
      if (argument.required) {
        expect_refused(handle(request(std::string(operation.name), missing)),
                       {operation.name, argument.name, "missing"}, windows);
      }
      json mistyped = full;
      mistyped[std::string(argument.name)] = json::array();
      expect_refused(handle(request(std::string(operation.name), mistyped)),
                     {operation.name, argument.name, "got array"}, windows);
    }
    expect_refused(handle(request(std::string(operation.name), {{"label", 7}})),
                   {operation.name, "label"}, windows);
    EXPECT_TRUE(windows.changes.empty());
    const Answer answer = handle(request(std::string(operation.name), full));
    EXPECT_EQ(answer.kind, Answer::Kind::resolve);
    EXPECT_FALSE(json::parse(answer.json, nullptr, false).is_discarded()) << answer.json;
    EXPECT_EQ(windows.unchecked_calls, 0);
  }
  EXPECT_EQ(find_operation("window.set_size"), nullptr);
}

TEST_F(RouterTest, AnotherTokenIsDroppedBeforeAnyOtherCheck) {
  for (const char* token :
       {"", "0000000000000000000", "00000000000000000000", "000000000000000000000"}) {
    for (auto r : {request("window.set_fullscreen", {{"value", true}}),
                   request("window.set_size", {}), request("window.is_fullscreen", {})}) {
      r.token = token;
      EXPECT_EQ(handle(r).kind, Answer::Kind::drop);
      EXPECT_EQ(handle(r, "https://example.com").kind, Answer::Kind::drop);
    }
  }
  EXPECT_TRUE(windows.changes.empty());
  EXPECT_EQ(windows.queries, 0);
}

TEST_F(RouterTest, BodiesAreParsedThenRouted) {
  const std::string token = router.token().text();
  const auto body = [&](const json& fields) { return fields.dump(); };
  const json good = {{"operation", "window.set_fullscreen"},
                     {"args", {{"value", true}}},
                     {"callback", 5},
                     {"error", 6},
                     {"token", token}};

  Answer answer = router.handle_body(body(good), page_origin, "main", windows);
  EXPECT_EQ(answer.kind, Answer::Kind::resolve);
  EXPECT_EQ(answer.message(), R"({"id":5,"payload":null})");

  // Malformed but carrying the token: refused, named, to the error id.
  json no_args = good;
  no_args.erase("args");
  answer = router.handle_body(body(no_args), page_origin, "main", windows);
  EXPECT_EQ(answer.kind, Answer::Kind::reject);
  EXPECT_EQ(answer.target, 6u);
  EXPECT_NE(answer.json.find("`args`"), std::string::npos) << answer.json;

  // Without a usable error id there is no callback to name.
  json bad_ids = good;
  bad_ids["error"] = -1;
  answer = router.handle_body(body(bad_ids), page_origin, "main", windows);
  EXPECT_EQ(answer.kind, Answer::Kind::reject);
  EXPECT_EQ(answer.target, std::nullopt);

  // Malformed without the token, or not JSON at all: dropped.
  json stranger = no_args;
  stranger["token"] = "x";
  EXPECT_EQ(router.handle_body(body(stranger), page_origin, "main", windows).kind,
            Answer::Kind::drop);
  EXPECT_EQ(router.handle_body("{\"token\":", page_origin, "main", windows).kind,
            Answer::Kind::drop);

  // The address must name the body's operation.
  answer = router.handle_body(body(good), page_origin, "main", windows, "window.is_fullscreen");
  EXPECT_EQ(answer.kind, Answer::Kind::reject);
  EXPECT_NE(answer.json.find("window.is_fullscreen"), std::string::npos);

  EXPECT_EQ(windows.changes.size(), 1u);
}

}  // namespace
}  // namespace murbo::bridge
