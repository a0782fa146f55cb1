#include "win/webview2/bridge.hpp"

#include <windows.h>

#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "bridge/injected_script.hpp"
#include "win/co_task_string.hpp"
#include "win/text.hpp"
#include "win/webview2/response.hpp"

namespace murbo::win {
namespace {

// A resource request as the bridge host keeps it: the event's arguments,
// and the deferral once it is held.
struct ResourceRequest final : bridge::PendingRequest {
  explicit ResourceRequest(ICoreWebView2WebResourceRequestedEventArgs* raw)
      : args(ComPtr<ICoreWebView2WebResourceRequestedEventArgs>::retain(raw)) {}
  ComPtr<ICoreWebView2WebResourceRequestedEventArgs> args;
  ComPtr<ICoreWebView2Deferral> deferral;
};

ResourceRequest& resource(bridge::PendingRequest& request) {
  return static_cast<ResourceRequest&>(request);
}

// A request body as the engine hands it over, read up to one byte past the
// bridge's limit so that a larger one is seen as such; none when there is
// none or it cannot be read.
std::optional<std::string> read_body(IStream* stream) {
  if (!stream) return std::nullopt;
  std::string body;
  char buffer[4096];
  for (;;) {
    ULONG got = 0;
    const HRESULT result = stream->Read(buffer, sizeof buffer, &got);
    if (FAILED(result)) return std::nullopt;
    body.append(buffer, got);
    if (body.size() > bridge::max_body_size) return body;
    if (result != S_OK || got == 0) return body;
  }
}

std::optional<std::string> header_value(ICoreWebView2HttpRequestHeaders* headers,
                                        const wchar_t* name) {
  if (!headers) return std::nullopt;
  BOOL present = FALSE;
  if (FAILED(headers->Contains(name, &present)) || !present) return std::nullopt;
  CoTaskString value;
  if (FAILED(headers->GetHeader(name, value.put()))) return std::nullopt;
  return value.utf8();
}

std::optional<std::string_view> view(const std::optional<std::string>& text) {
  return text ? std::optional<std::string_view>(*text) : std::nullopt;
}

}  // namespace

WebViewBridge::WebViewBridge(bridge::HostSettings settings, bridge::WindowOps& windows)
    : host_(std::move(settings), *this, windows) {}

WebViewBridge::~WebViewBridge() { detach(); }

void WebViewBridge::attach(ICoreWebView2Environment* environment, ICoreWebView2* webview) {
  environment_ = ComPtr<ICoreWebView2Environment>::retain(environment);
  webview_ = ComPtr<ICoreWebView2>::retain(webview);
}

void WebViewBridge::detach() {
  // Answers still need the environment: let go of the held requests first.
  host_.on_close();
  webview_.reset();
  environment_.reset();
}

std::wstring WebViewBridge::script() const {
  std::string text = host_.script(bridge::FallbackChannel::webview2_post_message);
  std::wstring wide = utf8_to_wide(text);
  bridge::wipe(text);
  return wide;
}

void WebViewBridge::on_request(ICoreWebView2WebResourceRequestedEventArgs* args,
                               ICoreWebView2WebResourceRequest* request, const std::string& url) {
  CoTaskString method;
  request->get_Method(method.put());
  ComPtr<ICoreWebView2HttpRequestHeaders> headers;
  request->get_Headers(headers.put());
  const auto origin = header_value(headers.get(), L"Origin");
  const auto referer = header_value(headers.get(), L"Referer");
  ComPtr<IStream> content;
  request->get_Content(content.put());
  const auto body = read_body(content.get());
  const std::string method_text = method.utf8();
  host_.on_request(std::make_unique<ResourceRequest>(args),
                   {method_text, url, view(origin), view(referer), view(body)});
}

void WebViewBridge::on_message(ICoreWebView2WebMessageReceivedEventArgs* message) {
  CoTaskString source;
  if (FAILED(message->get_Source(source.put()))) return;
  CoTaskString text;
  // Only the injected script's text messages are requests.
  if (FAILED(message->TryGetWebMessageAsString(text.put()))) return;
  host_.on_message(text.utf8(), source.utf8());
}

void WebViewBridge::answer(ICoreWebView2WebResourceRequestedEventArgs* args,
                           const bridge::HttpReply& reply) {
  host_.answer(std::make_unique<ResourceRequest>(args), reply);
}

void WebViewBridge::answer_failed(ICoreWebView2WebResourceRequestedEventArgs* args) {
  host_.answer_failed(std::make_unique<ResourceRequest>(args));
}

// A request without a response goes on to the network (ipc.localhost and
// murbo.localhost resolve to this machine): every answer goes through here.
bool WebViewBridge::send_reply(bridge::PendingRequest& request, const bridge::HttpReply& reply) {
  return put_response(environment_.get(), resource(request).args.get(), reply.status, reply.headers,
                      reply.body.data(), reply.body.size());
}

// Without a response the engine would send the request on to the network,
// so it is deferred; a request that cannot be deferred is answered instead.
bool WebViewBridge::hold(bridge::PendingRequest& request) {
  ResourceRequest& held = resource(request);
  return SUCCEEDED(held.args->GetDeferral(held.deferral.put())) && held.deferral;
}

// Ends a held request with an empty answer that no document may read (no
// Access-Control-Allow-Origin), so it still reaches no network and tells
// the sender nothing. False when no answer could be made: completing it
// then would send it on.
bool WebViewBridge::release(bridge::PendingRequest& request) {
  ResourceRequest& held = resource(request);
  if (!put_response(environment_.get(), held.args.get(), 204, {{"Cache-Control", "no-store"}},
                    nullptr, 0) &&
      !put_response(environment_.get(), held.args.get(), 500, {}, nullptr, 0)) {
    return false;
  }
  held.deferral->Complete();
  return true;
}

void WebViewBridge::post_message(const std::string& message) {
  if (!webview_) return;
  // One JSON string in plain ASCII, which the page parses itself.
  const std::wstring json = utf8_to_wide(bridge::json_string_literal(message));
  webview_->PostWebMessageAsJson(json.c_str());
}

}  // namespace murbo::win
