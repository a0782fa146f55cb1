#include "bridge/host.hpp"

#include <deque>
#include <utility>

#include "core/app_context.hpp"

namespace murbo::bridge {

HostSettings host_settings(const AppContext& context, BridgeToken token) {
  return {std::move(token), default_access_list(), context.bridge_endpoint, context.page_origin,
          context.main_window.label};
}

HttpReply fail_closed_reply() {
  return {503,
          reason_phrase(503),
          {{"Content-Type", "text/plain; charset=utf-8"}, {"Cache-Control", "no-store"}},
          "the request could not be held"};
}

namespace {

HttpReply bare_failure() { return {500, reason_phrase(500), {}, {}}; }

}  // namespace

BridgeHost::BridgeHost(HostSettings settings, Adapter& adapter, WindowOps& windows)
    : router_(std::move(settings.token), std::move(settings.access), {settings.page_origin}),
      transport_(router_, settings.endpoint, settings.page_origin, settings.window_label),
      window_label_(std::move(settings.window_label)),
      adapter_(adapter),
      windows_(windows) {}

// The platform ends what it holds with on_close(); what is still held now
// goes with its web view, without a call to an adapter that may be going too.
BridgeHost::~BridgeHost() = default;

std::string BridgeHost::script(FallbackChannel channel) const {
  return injected_script({
      .token = router_.token().text(),
      .endpoint_base = transport_.endpoint(),
      .window_label = window_label_,
      .webview_label = window_label_,
      .channel = channel,
  });
}

void BridgeHost::on_request(std::unique_ptr<PendingRequest> request, const HttpRequest& http) {
  Outcome outcome = transport_.handle(http, windows_);
  if (outcome.kind == Outcome::Kind::hold) return hold(std::move(request));
  answer(std::move(request), outcome.reply);
}

void BridgeHost::on_message(std::string_view text, std::string_view document_address) {
  if (auto message = transport_.handle_message(text, document_address, windows_)) {
    adapter_.post_message(*message);
  }
}

void BridgeHost::answer(std::unique_ptr<PendingRequest> request, const HttpReply& reply) {
  if (adapter_.send_reply(*request, reply)) return;
  answer_failed(std::move(request));
}

void BridgeHost::answer_failed(std::unique_ptr<PendingRequest> request) {
  if (adapter_.send_reply(*request, bare_failure())) return;
  // Held, it may still be answered once the next document comes.
  hold(std::move(request));
}

void BridgeHost::hold(std::unique_ptr<PendingRequest> request) {
  if (!adapter_.hold(*request)) {
    // A request that can neither wait nor be left alone fails closed.
    if (!adapter_.send_reply(*request, fail_closed_reply())) {
      adapter_.send_reply(*request, bare_failure());
    }
    return;
  }
  if (auto oldest = held_.hold(std::move(request)); oldest && !adapter_.release(**oldest)) {
    held_.keep_oldest(std::move(*oldest));
  }
}

void BridgeHost::release_held(bool closing) {
  std::deque<std::unique_ptr<PendingRequest>> kept;
  for (auto& request : held_.release_all()) {
    // A closed web view sends nothing on: what cannot be ended then is let go.
    if (!adapter_.release(*request) && !closing) kept.push_back(std::move(request));
  }
  while (!kept.empty()) {
    held_.keep_oldest(std::move(kept.back()));
    kept.pop_back();
  }
}

void BridgeHost::on_new_document() { release_held(/*closing=*/false); }

void BridgeHost::on_close() { release_held(/*closing=*/true); }

}  // namespace murbo::bridge
