#include "bridge/request.hpp"

#include <gtest/gtest.h>

namespace murbo::bridge {
namespace {

constexpr const char* token = "HelloWorldHelloWorld";

TEST(ParseBridgeRequest, ReadsTheScriptsForm) {
  const auto parsed = parse_bridge_request(
      R"({"operation":"window.set_fullscreen","args":{"label":"main","value":true},)"
      R"("callback":4294967295,"error":0,"token":"HelloWorldHelloWorld","extra":1})");
  ASSERT_TRUE(std::holds_alternative<BridgeRequest>(parsed))
      << std::get<RequestError>(parsed).message;
  const auto& request = std::get<BridgeRequest>(parsed);
  EXPECT_EQ(request.operation, "window.set_fullscreen");
  EXPECT_EQ(request.args, (nlohmann::json{{"label", "main"}, {"value", true}}));
  EXPECT_EQ(request.callback, 4294967295u);
  EXPECT_EQ(request.error, 0u);
  EXPECT_EQ(request.token, token);
}

TEST(ParseBridgeRequest, NamesWhatIsWrong) {
  const std::string tail = R"(,"token":"HelloWorldHelloWorld"})";
  struct Case {
    std::string body;
    const char* named;
    bool token_kept;
  };
  const Case cases[] = {
      {"", "not valid JSON", false},
      {"{", "not valid JSON", false},
      {"[1,2]", "not a JSON object", false},
      {"\"text\"", "not a JSON object", false},
      {std::string(R"({"operation":"a","args":{},"callback":1,"error":2,"token":")") + "\xff\"}",
       "not valid JSON", false},
      {R"({"operation":"a","args":{},"callback":1,"error":2})", "`token`", false},
      {R"({"operation":"a","args":{},"callback":1,"error":2,"token":5})", "`token`", false},
      {R"({"args":{},"callback":1,"error":2)" + tail, "`operation`", true},
      {R"({"operation":7,"args":{},"callback":1,"error":2)" + tail, "`operation`", true},
      {R"({"operation":"","args":{},"callback":1,"error":2)" + tail, "`operation`", true},
      {R"({"operation":")" + std::string(129, 'x') + R"(","args":{},"callback":1,"error":2)" + tail,
       "`operation`", true},
      {R"({"operation":"a","args":{},"error":2)" + tail, "`callback`", true},
      {R"({"operation":"a","args":{},"callback":-1,"error":2)" + tail, "`callback`", true},
      {R"({"operation":"a","args":{},"callback":1.5,"error":2)" + tail, "`callback`", true},
      {R"({"operation":"a","args":{},"callback":4294967296,"error":2)" + tail, "`callback`", true},
      {R"({"operation":"a","args":{},"callback":"1","error":2)" + tail, "`callback`", true},
      {R"({"operation":"a","args":{},"callback":1)" + tail, "`error`", true},
      {R"({"operation":"a","callback":1,"error":2)" + tail, "`args`", true},
      {R"({"operation":"a","args":[],"callback":1,"error":2)" + tail, "`args`", true},
      {R"({"operation":"a","args":null,"callback":1,"error":2)" + tail, "`args`", true},
      {R"({"operation":"a","args":)" + std::string(40, '[') + std::string(40, ']') +
           R"(,"callback":1,"error":2)" + tail,
       "deeper", false},
      {std::string(std::size_t{70} * 1024, ' ') + "{}", "larger", false},
  };
  for (const Case& c : cases) {
    const auto parsed = parse_bridge_request(c.body);
    ASSERT_TRUE(std::holds_alternative<RequestError>(parsed)) << c.body.substr(0, 80);
    const auto& error = std::get<RequestError>(parsed);
    EXPECT_NE(error.message.find(c.named), std::string::npos)
        << error.message << " for " << c.body.substr(0, 80);
    EXPECT_EQ(error.token.has_value(), c.token_kept) << c.body.substr(0, 80);
  }
}

TEST(ParseBridgeRequest, KeepsTheErrorIdOfAMalformedRequest) {
  const auto parsed = parse_bridge_request(
      R"({"operation":"a","args":3,"callback":1,"error":77,"token":"HelloWorldHelloWorld"})");
  ASSERT_TRUE(std::holds_alternative<RequestError>(parsed));
  EXPECT_EQ(std::get<RequestError>(parsed).error, 77u);
  EXPECT_EQ(std::get<RequestError>(parsed).token, token);
}

}  // namespace
}  // namespace murbo::bridge
