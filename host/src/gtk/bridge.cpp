#include "gtk/bridge.hpp"

#include <jsc/jsc.h>
#include <libsoup/soup.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "bridge/access_list.hpp"
#include "bridge/injected_script.hpp"
#include "bridge/router.hpp"
#include "gtk/fullscreen.hpp"
#include "gtk/gobject_ptr.hpp"

namespace murbo::gtk {
namespace {

// A page sends a handful of requests; the refused ones are held, not
// answered, and this bounds what a misbehaving document can pile up.
constexpr std::size_t held_limit = 64;
// One byte past the parser's limit, so an oversized body is seen as such.
constexpr gsize body_limit = 64 * 1024 + 1;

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

struct SchemeRequestUnref {
  void operator()(WebKitURISchemeRequest* request) const { g_object_unref(request); }
};

// What the bridge keeps for the run. Shared by the scheme handler (owned by
// the web context) and the message channel (owned by the content manager),
// both of which outlive the web view.
struct BridgeHost {
  BridgeHost(const HostWindow& host, const AppContext& context, bridge::BridgeToken token)
      : view(host.web_view),
        window_label(context.main_window.label),
        page_origin(context.page_origin),
        router(std::move(token), bridge::default_access_list(), {context.page_origin}),
        windows(context.main_window.label, host.window) {}

  WebKitWebView* view;  // null once the web view is gone
  std::string window_label;
  std::string page_origin;
  bridge::Router router;
  GtkWindows windows;
  // Fetches whose token was wrong: never answered, only let go of once the
  // document that sent them is gone.
  std::deque<GObjectPtr<WebKitURISchemeRequest>> held;

  void release_held() {
    while (!held.empty()) release_oldest();
  }
  void release_oldest() {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, "request dropped");
    webkit_uri_scheme_request_finish_error(held.front().get(), error);
    g_error_free(error);
    held.pop_front();
  }
};

using SharedHost = std::shared_ptr<BridgeHost>;

void delete_shared(gpointer data) { delete static_cast<SharedHost*>(data); }
BridgeHost& host_of(gpointer data) { return **static_cast<SharedHost*>(data); }

std::string read_body(WebKitURISchemeRequest* request) {
  GInputStream* raw = webkit_uri_scheme_request_get_http_body(request);
  if (raw == nullptr) return {};
  auto stream = adopt(raw);
  std::string body(body_limit, '\0');
  gsize length = 0;
  if (!g_input_stream_read_all(stream.get(), body.data(), body.size(), &length, nullptr, nullptr)) {
    return {};
  }
  body.resize(length);
  return body;
}

std::string header(WebKitURISchemeRequest* request, const char* name) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* value = headers ? soup_message_headers_get_one(headers, name) : nullptr;
  return value ? value : "";
}

// The operation named by the address, "ipc://localhost/<operation>".
std::string address_operation(WebKitURISchemeRequest* request) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (path == nullptr) return {};
  std::string_view rest(path);
  if (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  GCharPtr decoded(g_uri_unescape_string(std::string(rest).c_str(), nullptr));
  return decoded ? decoded.get() : "";
}

void finish(WebKitURISchemeRequest* request, const BridgeHost& host, guint status,
            const char* content_type, std::string body) {
  auto* text = new std::string(std::move(body));
  GBytesPtr bytes(g_bytes_new_with_free_func(
      text->data(), text->size(), [](gpointer data) { delete static_cast<std::string*>(data); },
      text));
  const auto length = static_cast<gint64>(g_bytes_get_size(bytes.get()));
  auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto response = adopt(webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_status(response.get(), status,
                                        status == 200 ? "OK" : "Bad Request");
  webkit_uri_scheme_response_set_content_type(response.get(), content_type);
  auto* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", host.page_origin.c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// A request to the bridge's scheme: a fetch of the injected script.
void on_bridge_request(WebKitURISchemeRequest* request, gpointer data) {
  BridgeHost& host = host_of(data);
  if (host.view == nullptr || webkit_uri_scheme_request_get_web_view(request) != host.view) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such page");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The engine may still refuse the page the answer, but the request itself
  // always arrives: the Origin header is what tells who sent it.
  std::string origin = header(request, "Origin");
  if (origin.empty()) origin = "null";
  const bridge::Answer answer = host.router.handle_body(
      read_body(request), origin, host.window_label, host.windows, address_operation(request));
  if (answer.kind == bridge::Answer::Kind::drop) {
    if (host.held.size() >= held_limit) host.release_oldest();
    host.held.push_back(retain(request));
    return;
  }
  if (!answer.target) {
    // Refused before its callbacks could be read: the text alone goes back.
    const auto text = nlohmann::json::parse(answer.json, nullptr, false);
    finish(request, host, 400, "text/plain; charset=utf-8",
           text.is_string() ? text.get<std::string>() : answer.json);
    return;
  }
  finish(request, host, 200, "application/json", answer.message());
}

// A request through the fallback channel, window.webkit.messageHandlers.
void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  BridgeHost& host = host_of(data);
  if (host.view == nullptr) return;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (value == nullptr || !jsc_value_is_string(value)) return;  // not from the script
  GCharPtr body(jsc_value_to_string(value));
  const char* uri = webkit_web_view_get_uri(host.view);
  const bridge::Answer answer = host.router.handle_body(
      body ? body.get() : "", origin_of(uri ? uri : ""), host.window_label, host.windows);
  if (answer.kind == bridge::Answer::Kind::drop) return;
  if (!answer.target) {
    std::fprintf(stderr, "bridge: refused a message: %s\n", answer.json.c_str());
    return;
  }
  // The answer travels as an argument, JSON text in a string: nothing of it
  // is ever pasted into script source.
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&arguments, "{sv}", "name",
                        g_variant_new_string(std::string(bridge::default_answer_global).c_str()));
  g_variant_builder_add(&arguments, "{sv}", "message",
                        g_variant_new_string(answer.message().c_str()));
  webkit_web_view_call_async_javascript_function(
      host.view, "return window[name](message);", -1, g_variant_builder_end(&arguments), nullptr,
      nullptr, nullptr,
      [](GObject* source, GAsyncResult* async, gpointer) {
        // The document may have gone meanwhile; its callbacks went with it.
        GError* error = nullptr;
        JSCValue* done = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), async, &error);
        if (done) g_object_unref(done);
        if (error) g_error_free(error);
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

std::array<std::uint8_t, bridge::BridgeToken::byte_count> draw_token_bytes() {
  std::array<std::uint8_t, bridge::BridgeToken::byte_count> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("cannot draw the bridge token: ") +
                               std::strerror(errno));
    }
    filled += static_cast<std::size_t>(got);
  }
  return bytes;
}

std::string origin_of(std::string_view uri) {
  GUri* parsed = g_uri_parse(std::string(uri).c_str(), G_URI_FLAGS_NONE, nullptr);
  if (parsed == nullptr) return "null";
  std::string origin = "null";
  const char* scheme = g_uri_get_scheme(parsed);
  const char* host = g_uri_get_host(parsed);
  if (scheme != nullptr && host != nullptr && *host != '\0') {
    GCharPtr lower_scheme(g_ascii_strdown(scheme, -1));
    GCharPtr lower_host(g_ascii_strdown(host, -1));
    origin = std::string(lower_scheme.get()) + "://" + lower_host.get();
    if (const int port = g_uri_get_port(parsed); port != -1) origin += ":" + std::to_string(port);
  }
  g_uri_unref(parsed);
  return origin;
}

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
