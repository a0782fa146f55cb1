// Arbitrary request bodies through parsing, routing, the wire transport and
// the bridge host. The first byte picks the sender (page origin or not,
// window main or not, Origin header or only a Referer) and what the engine
// refuses the host (a hold, the first answer); the rest is the body. The token is fixed
// so that seeds can carry it and mutations get past it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "bridge/host.hpp"
#include "bridge/router.hpp"
#include "bridge/transport.hpp"
#include "bridge/z85.hpp"
#include "support/recording_windows.hpp"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

// Its one window is "main"; the router must never act on any other.
using OneWindow = murbo::bridge::testing::RecordingWindows;

const murbo::bridge::Router& router() {
  // Bytes whose Z85 text is "0123456789abcdefghij".
  static const murbo::bridge::Router instance = [] {
    const auto bytes = *murbo::bridge::z85_decode("0123456789abcdefghij");
    std::array<std::uint8_t, 16> raw{};
    for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = bytes[i];
    return murbo::bridge::Router(murbo::bridge::BridgeToken(raw),
                                 murbo::bridge::default_access_list(), {"murbo://localhost"});
  }();
  return instance;
}

}  // namespace

namespace {

// The same body as the endpoint receives it: held exactly when the router
// drops it, else one answer with a reason phrase, for the page origin only,
// whose JSON bodies parse.
void through_transport(bool local, bool by_referer, std::string_view body) {
  using murbo::bridge::Outcome;
  static const murbo::bridge::Transport transport(router(), "ipc://localhost/", "murbo://localhost",
                                                  "main");
  const std::string_view origin = local ? "murbo://localhost" : "null";
  const std::string referer = std::string(origin) + "/index.html";
  murbo::bridge::HttpRequest request{"POST", "ipc://localhost/", std::nullopt, std::nullopt, body};
  if (by_referer) {
    request.referer_header = referer;
  } else {
    request.origin_header = origin;
  }
  OneWindow windows;
  const Outcome outcome = transport.handle(request, windows);
  const auto answer = router().handle_body(body, origin, "main", windows);
  if (body.empty()) {
    require(outcome.kind == Outcome::Kind::use_channel);
    return;
  }
  require((outcome.kind == Outcome::Kind::hold) ==
          (answer.kind == murbo::bridge::Answer::Kind::drop));
  if (outcome.kind == Outcome::Kind::hold) return;
  const auto& reply = outcome.reply;
  require(!reply.reason.empty());
  bool page_only = false;
  bool json = false;
  for (const auto& [name, value] : reply.headers) {
    if (name == "Access-Control-Allow-Origin") page_only = value == "murbo://localhost";
    if (name == "Content-Type") json = value == "application/json";
  }
  require(page_only);
  if (json) require(!nlohmann::json::parse(reply.body, nullptr, false).is_discarded());
  require(windows.unchecked_calls == 0);
}

// An engine that may refuse the host a hold or its first answer.
struct Engine final : murbo::bridge::Adapter {
  bool can_hold = true;
  int reply_failures = 0;
  int replies = 0;
  int holds = 0;
  bool readable = false;  // the accepted reply names the page as its reader
  bool send_reply(murbo::bridge::PendingRequest&, const murbo::bridge::HttpReply& reply) override {
    require(!reply.reason.empty());
    if (reply_failures > 0) {
      --reply_failures;
      return false;
    }
    ++replies;
    readable = false;
    for (const auto& [name, value] : reply.headers) {
      if (name == "Access-Control-Allow-Origin") readable = true;
    }
    return true;
  }
  bool hold(murbo::bridge::PendingRequest&) override {
    if (can_hold) ++holds;
    return can_hold;
  }
  bool release(murbo::bridge::PendingRequest&) override { return true; }
  void post_message(const std::string&) override {}
};

// Through the bridge host: every request ends in exactly one answer or one
// hold, whatever the engine refuses; a request the router drops that cannot
// be held gets an answer no page may read.
void through_host(bool local, bool can_hold, bool first_reply_fails, std::string_view body) {
  Engine engine;
  engine.can_hold = can_hold;
  engine.reply_failures = first_reply_fails ? 1 : 0;
  OneWindow windows;
  murbo::bridge::BridgeHost host({router().token(), murbo::bridge::default_access_list(),
                                  "ipc://localhost/", "murbo://localhost", "main"},
                                 engine, windows);
  const std::string_view origin = local ? "murbo://localhost" : "null";
  host.on_request(std::make_unique<murbo::bridge::PendingRequest>(),
                  {"POST", "ipc://localhost/", origin, std::nullopt, body});
  require(engine.replies + engine.holds == 1);
  const bool dropped = !body.empty() && router().handle_body(body, origin, "main", windows).kind ==
                                            murbo::bridge::Answer::Kind::drop;
  if (dropped && engine.replies == 1) require(!engine.readable);
  host.on_close();
  require(windows.unchecked_calls == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using murbo::bridge::Answer;
  if (size == 0) return 0;
  const bool local = (data[0] & 1) == 0;
  const bool main_window = (data[0] & 2) == 0;
  const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);

  through_transport(local, (data[0] & 4) != 0, body);
  through_host(local, (data[0] & 8) == 0, (data[0] & 16) != 0, body);

  OneWindow windows;
  const Answer answer = router().handle_body(body, local ? "murbo://localhost" : "null",
                                             main_window ? "main" : "other", windows);
  require(windows.unchecked_calls == 0);
  if (answer.kind == Answer::Kind::drop) {
    require(windows.changes.empty());
    return 0;
  }
  // Anything answered carried the token, and parsing agrees on it.
  const auto parsed = murbo::bridge::parse_bridge_request(body);
  if (const auto* request = std::get_if<murbo::bridge::BridgeRequest>(&parsed)) {
    require(router().token().matches(request->token));
  } else {
    const auto& fault = std::get<murbo::bridge::RequestError>(parsed);
    require(fault.token && router().token().matches(*fault.token));
    require(answer.kind == Answer::Kind::reject);
  }
  // Only the page's own window, from the page origin, gets anything done.
  if (answer.kind == Answer::Kind::resolve) require(local && main_window);
  require(windows.changes.size() <= 1);
  // Every answer is well-formed JSON on the wire.
  require(!nlohmann::json::parse(answer.json, nullptr, false).is_discarded());
  if (answer.target) {
    require(!nlohmann::json::parse(answer.message(), nullptr, false).is_discarded());
  }
  return 0;
}
