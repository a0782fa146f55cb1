#include "gtk/bridge.hpp"

#include <jsc/jsc.h>
#include <libsoup/soup.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "bridge/access_list.hpp"
#include "bridge/injected_script.hpp"
#include "bridge/router.hpp"
#include "bridge/transport.hpp"
#include "gtk/fullscreen.hpp"
#include "gtk/gobject_ptr.hpp"

namespace murbo::gtk {
namespace {

// The window operations of the one window, on the main thread.
class GtkWindows : public bridge::WindowOps {
 public:
  GtkWindows(std::string label, GtkWindow* window) : label_(std::move(label)) {
    fullscreen_.emplace(window);
  }
  // The window is about to go: stop listening to it.
  void detach() { fullscreen_.reset(); }

  bool has_window(std::string_view label) override {
    return fullscreen_.has_value() && label == label_;
  }
  bool is_fullscreen(std::string_view) override { return fullscreen_->is_fullscreen(); }
  void set_fullscreen(std::string_view, bool value) override { fullscreen_->set_fullscreen(value); }

 private:
  std::string label_;
  std::optional<FullscreenGtk> fullscreen_;
};

void finish_with_error(WebKitURISchemeRequest* request, GIOErrorEnum code, const char* text) {
  const GErrorPtr error(g_error_new_literal(G_IO_ERROR, code, text));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

// What the bridge keeps for the run. Shared by the scheme handler (owned by
// the web context) and the message channel (owned by the content manager),
// both of which outlive the web view.
struct BridgeHost {
  BridgeHost(const HostWindow& host, const AppContext& context, bridge::BridgeToken token)
      : view(host.web_view),
        router(std::move(token), bridge::default_access_list(), {context.page_origin}),
        transport(router, context.bridge_endpoint, context.page_origin, context.main_window.label),
        windows(context.main_window.label, host.window) {}

  WebKitWebView* view;  // null once the web view is gone
  bridge::Router router;
  bridge::Transport transport;
  GtkWindows windows;
  // Fetches that get no answer, let go of once the document that sent them
  // is gone.
  bridge::HeldRequests<GObjectPtr<WebKitURISchemeRequest>> held;

  void hold(WebKitURISchemeRequest* request) {
    if (auto oldest = held.hold(retain(request))) release(oldest->get());
  }
  void release_held() {
    for (const auto& request : held.release_all()) release(request.get());
  }
  static void release(WebKitURISchemeRequest* request) {
    finish_with_error(request, G_IO_ERROR_CANCELLED, "request dropped");
  }
};

using SharedHost = std::shared_ptr<BridgeHost>;

void delete_shared(gpointer data) { delete static_cast<SharedHost*>(data); }
BridgeHost& host_of(gpointer data) { return **static_cast<SharedHost*>(data); }

// The body as the engine hands it over, read up to one byte past the
// bridge's limit so that a larger one is seen as such; none when there is
// none or it cannot be read.
std::optional<std::string> read_body(WebKitURISchemeRequest* request) {
  GInputStream* raw = webkit_uri_scheme_request_get_http_body(request);
  if (raw == nullptr) return std::nullopt;
  auto stream = adopt(raw);
  std::string body(bridge::max_body_size + 1, '\0');
  gsize length = 0;
  if (!g_input_stream_read_all(stream.get(), body.data(), body.size(), &length, nullptr, nullptr)) {
    return std::nullopt;
  }
  body.resize(length);
  return body;
}

std::optional<std::string_view> header(WebKitURISchemeRequest* request, const char* name) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* value = headers ? soup_message_headers_get_one(headers, name) : nullptr;
  if (value == nullptr) return std::nullopt;
  return value;
}

void send(WebKitURISchemeRequest* request, bridge::HttpReply reply) {
  auto* text = new std::string(std::move(reply.body));
  GBytesPtr bytes(g_bytes_new_with_free_func(
      text->data(), text->size(), [](gpointer data) { delete static_cast<std::string*>(data); },
      text));
  const auto length = static_cast<gint64>(g_bytes_get_size(bytes.get()));
  auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto response = adopt(webkit_uri_scheme_response_new(stream.get(), length));
  const std::string reason(reply.reason);
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(reply.status),
                                        reason.c_str());
  auto* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : reply.headers) {
    if (name == "Content-Type") {
      webkit_uri_scheme_response_set_content_type(response.get(), value.c_str());
    }
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// A request to the bridge's scheme: a fetch of the injected script.
void on_bridge_request(WebKitURISchemeRequest* request, gpointer data) {
  BridgeHost& host = host_of(data);
  if (host.view == nullptr || webkit_uri_scheme_request_get_web_view(request) != host.view) {
    finish_with_error(request, G_IO_ERROR_NOT_FOUND, "no such page");
    return;
  }
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  const char* address = webkit_uri_scheme_request_get_uri(request);
  const std::optional<std::string> body = read_body(request);
  // The engine may still refuse the page the answer, but the request itself
  // always arrives: its Origin header is what tells who sent it.
  const bridge::HttpRequest http{
      method ? method : "",
      address ? address : "",
      header(request, "Origin"),
      header(request, "Referer"),
      body ? std::optional<std::string_view>(*body) : std::nullopt,
  };
  bridge::Outcome outcome = host.transport.handle(http, host.windows);
  if (outcome.kind == bridge::Outcome::Kind::hold) return host.hold(request);
  send(request, std::move(outcome.reply));
}

// A request through the fallback channel, window.webkit.messageHandlers.
void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  BridgeHost& host = host_of(data);
  if (host.view == nullptr) return;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (value == nullptr || !jsc_value_is_string(value)) return;  // not from the script
  GCharPtr body(jsc_value_to_string(value));
  const char* uri = webkit_web_view_get_uri(host.view);
  const std::optional<std::string> message =
      host.transport.handle_message(body ? body.get() : "", uri ? uri : "", host.windows);
  if (!message) return;
  // The answer travels as an argument, JSON text in a string: nothing of it
  // is ever pasted into script source.
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&arguments, "{sv}", "name",
                        g_variant_new_string(std::string(bridge::default_answer_global).c_str()));
  g_variant_builder_add(&arguments, "{sv}", "message", g_variant_new_string(message->c_str()));
  webkit_web_view_call_async_javascript_function(
      host.view, "return window[name](message);", -1, g_variant_builder_end(&arguments), nullptr,
      nullptr, nullptr,
      [](GObject* source, GAsyncResult* async, gpointer) {
        // The document may have gone meanwhile; its callbacks went with it.
        Error error;
        JSCValue* done = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), async, error.out());
        if (done) g_object_unref(done);
      },
      nullptr);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // A new document has replaced the one whose refused fetches were held.
  if (event == WEBKIT_LOAD_COMMITTED) host_of(data).release_held();
}

void on_view_destroy(GtkWidget*, gpointer data) {
  BridgeHost& host = host_of(data);
  host.release_held();
  host.windows.detach();
  host.view = nullptr;
}

template <typename Callback>
void connect_shared(gpointer instance, const char* signal, Callback callback,
                    const SharedHost& host) {
  g_signal_connect_data(
      instance, signal, G_CALLBACK(callback), new SharedHost(host),
      [](gpointer data, GClosure*) { delete_shared(data); }, GConnectFlags(0));
}

// Overwrites a string that held the token before its memory is freed.
void wipe(std::string& text) {
  volatile char* p = text.data();
  for (std::size_t i = 0; i < text.size(); ++i) p[i] = 0;
}

}  // namespace

void install_bridge(const HostWindow& host, const AppContext& context, bridge::BridgeToken token) {
  std::string script = bridge::injected_script({
      .token = token.text(),
      .endpoint_base = context.bridge_endpoint,
      .window_label = context.main_window.label,
      .webview_label = context.main_window.label,
      .channel = bridge::FallbackChannel::webkit_message_handler,
  });
  auto* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  wipe(script);
  webkit_user_content_manager_add_script(host.content_manager, user_script);
  webkit_user_script_unref(user_script);

  const auto shared = std::make_shared<BridgeHost>(host, context, std::move(token));

  const std::string handler(bridge::default_message_handler);
  if (!webkit_user_content_manager_register_script_message_handler(host.content_manager,
                                                                   handler.c_str())) {
    throw std::runtime_error("cannot register the bridge's message channel");
  }
  connect_shared(host.content_manager, ("script-message-received::" + handler).c_str(),
                 on_script_message, shared);

  webkit_web_context_register_uri_scheme(host.web_context, context.bridge_scheme.c_str(),
                                         on_bridge_request, new SharedHost(shared), delete_shared);
  // Lets the page's fetch reach the scheme across origins (text/plain POSTs
  // need no preflight); each answer names the page origin as allowed.
  webkit_security_manager_register_uri_scheme_as_cors_enabled(
      webkit_web_context_get_security_manager(host.web_context), context.bridge_scheme.c_str());

  connect_shared(host.web_view, "load-changed", on_load_changed, shared);
  connect_shared(host.web_view, "destroy", on_view_destroy, shared);
}

}  // namespace murbo::gtk
