#include "gtk/bridge.hpp"

#include <jsc/jsc.h>
#include <libsoup/soup.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "bridge/host.hpp"
#include "gtk/gobject_ptr.hpp"
#include "gtk/response.hpp"
#include "gtk/window_ops.hpp"

namespace murbo::gtk {
namespace {

// A request of the bridge's scheme, as the bridge host keeps it.
struct SchemeRequest final : bridge::PendingRequest {
  explicit SchemeRequest(WebKitURISchemeRequest* raw) : request(retain(raw)) {}
  GObjectPtr<WebKitURISchemeRequest> request;
};

WebKitURISchemeRequest* raw(bridge::PendingRequest& request) {
  return static_cast<SchemeRequest&>(request).request.get();
}

// What the bridge host asks of the web view; everything here only moves
// bytes between the engine and the host. Shared by the scheme handler
// (owned by the web context) and the message channel (owned by the content
// manager), both of which outlive the web view.
class GtkBridge final : public bridge::Adapter {
 public:
  GtkBridge(const HostWindow& host, const AppContext& context, bridge::BridgeToken token)
      : view(host.web_view),
        windows(window_ops(context.main_window.label, host.window)),
        host_(bridge::host_settings(context, std::move(token)), *this, *windows) {}

  WebKitWebView* view;  // null once the web view is gone
  std::unique_ptr<WindowOpsGtk> windows;

  bridge::BridgeHost& host() { return host_; }

  bool send_reply(bridge::PendingRequest& request, const bridge::HttpReply& reply) override {
    finish_with_response(raw(request), reply.status, reply.headers, reply.body);
    return true;
  }
  // The request object itself keeps it open: a reference is all it takes.
  bool hold(bridge::PendingRequest&) override { return true; }
  bool release(bridge::PendingRequest& request) override {
    finish_with_error(raw(request), G_IO_ERROR_CANCELLED, "request dropped");
    return true;
  }
  void post_message(const std::string& message) override;

 private:
  bridge::BridgeHost host_;
};

using SharedHost = std::shared_ptr<GtkBridge>;

void delete_shared(gpointer data) { delete static_cast<SharedHost*>(data); }
GtkBridge& host_of(gpointer data) { return **static_cast<SharedHost*>(data); }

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

// A request to the bridge's scheme: a fetch of the injected script.
void on_bridge_request(WebKitURISchemeRequest* request, gpointer data) {
  GtkBridge& host = host_of(data);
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
  host.host().on_request(std::make_unique<SchemeRequest>(request), http);
}

// A request through the fallback channel, window.webkit.messageHandlers.
void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  GtkBridge& host = host_of(data);
  if (host.view == nullptr) return;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (value == nullptr || !jsc_value_is_string(value)) return;  // not from the script
  GCharPtr body(jsc_value_to_string(value));
  const char* uri = webkit_web_view_get_uri(host.view);
  host.host().on_message(body ? body.get() : "", uri ? uri : "");
}

void GtkBridge::post_message(const std::string& message) {
  if (view == nullptr) return;
  // The answer travels as an argument, JSON text in a string: nothing of it
  // is ever pasted into script source.
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&arguments, "{sv}", "name",
                        g_variant_new_string(std::string(bridge::default_answer_global).c_str()));
  g_variant_builder_add(&arguments, "{sv}", "message", g_variant_new_string(message.c_str()));
  webkit_web_view_call_async_javascript_function(
      view, "return window[name](message);", -1, g_variant_builder_end(&arguments), nullptr,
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
  if (event == WEBKIT_LOAD_COMMITTED) host_of(data).host().on_new_document();
}

void on_view_destroy(GtkWidget*, gpointer data) {
  GtkBridge& host = host_of(data);
  host.host().on_close();
  host.windows->detach();
  host.view = nullptr;
}

template <typename Callback>
void connect_shared(gpointer instance, const char* signal, Callback callback,
                    const SharedHost& host) {
  g_signal_connect_data(
      instance, signal, G_CALLBACK(callback), new SharedHost(host),
      [](gpointer data, GClosure*) { delete_shared(data); }, GConnectFlags(0));
}

}  // namespace

void install_bridge(const HostWindow& host, const AppContext& context, bridge::BridgeToken token) {
  const auto shared = std::make_shared<GtkBridge>(host, context, std::move(token));

  std::string script = shared->host().script(bridge::FallbackChannel::webkit_message_handler);
  auto* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  bridge::wipe(script);
  webkit_user_content_manager_add_script(host.content_manager, user_script);
  webkit_user_script_unref(user_script);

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
