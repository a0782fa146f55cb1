/*
 * Creates a WebView2 control in a window and answers its page and bridge requests from within the
 * process. Start-up is a chain of asynchronous steps (environment, controller, settings and
 * handlers, injected script, navigation) in which each completion starts the next and a failure
 * goes to fail(). From then on events drive the code: a request goes by its origin to the asset
 * handler or the bridge router, and string messages reach the same router by a second channel. The
 * public class only forwards to a shared Impl. Callbacks hold weak references to it and test
 * closed_, so late ones do nothing. Its state has no locks and relies on the window's single
 * thread.
 */
#include "win/webview2/webview_host.hpp"

#include <shlwapi.h>
#include <windows.h>

#include <cstdio>
#include <deque>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "bridge/injected_script.hpp"
#include "core/asset_handler.hpp"
#include "win/webview2/com_object.hpp"
#include "win/webview2/environment_options.hpp"
#include "win/webview2/runtime_loader.hpp"
#include "win/webview2/web_requests.hpp"
#include "win/webview2/wide_text.hpp"

namespace murbo::win {
namespace {

// A bridge body is a few hundred bytes; anything far larger is not ours.
constexpr std::size_t max_bridge_body = 64 * 1024;
// Requests dropped for a bad token are held open, never answered; this
// bounds what a hostile document can make us hold.
constexpr std::size_t max_held_requests = 64;

// HRESULT is signed, so the cast keeps the bit pattern for the hex format: E_FAIL prints as
// 0x80004005. That is ten characters and a terminator, within the 16.
std::string hresult_text(HRESULT result) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
  return text;
}

// The step is worded to read on into "failed", as in "navigating to the page failed (HRESULT
// 0x80004005)".
std::string step_failed(const char* step, HRESULT result) {
  return std::string(step) + " failed (HRESULT " + hresult_text(result) + ")";
}

WebOrigins origins_of(const AppContext& context) {
  std::string bridge = context.bridge_endpoint;
  if (!bridge.empty() && bridge.back() == '/') bridge.pop_back();
  return {context.page_origin, context.asset_prefix, bridge};
}

// Reads a request body; nullopt when it cannot be read or is too large.
std::optional<std::string> read_body(IStream* stream, std::size_t limit) {
  std::string body;
  // No stream means a request without a body. It counts as an empty body, not as a failed read.
  if (!stream) return body;
  char buffer[4096];
  for (;;) {
    ULONG got = 0;
    const HRESULT result = stream->Read(buffer, sizeof buffer, &got);
    if (FAILED(result)) return std::nullopt;
    // Appended before the result is looked at, because a stream may return S_FALSE together with
    // its last bytes.
    body.append(buffer, got);
    // Checked after each piece, so the text exceeds the limit by at most one 4096-byte buffer
    // before it is given up. With a limit of 65536, a body of exactly that size still passes.
    if (body.size() > limit) return std::nullopt;
    // A short read with S_OK is not the end; only another success code or zero bytes is.
    if (result != S_OK || got == 0) return body;
  }
}

// Keeps a missing header apart from an empty one: the first gives nullopt, the second an empty
// string. Null headers and failing calls count as missing.
std::optional<std::string> header_value(ICoreWebView2HttpRequestHeaders* headers,
                                        const wchar_t* name) {
  if (!headers) return std::nullopt;
  BOOL present = FALSE;
  if (FAILED(headers->Contains(name, &present)) || !present) return std::nullopt;
  CoTaskString value;
  if (FAILED(headers->GetHeader(name, value.put()))) return std::nullopt;
  return value.utf8();
}

// A request kept open. Both references are needed to end it: args takes the response and deferral
// completes the event.
struct HeldRequest {
  ComPtr<ICoreWebView2WebResourceRequestedEventArgs> args;
  ComPtr<ICoreWebView2Deferral> deferral;
};

}  // namespace

std::wstring webview_start_arguments(const AppContext& context) {
  return widen(context.main_window.webview.engine_arguments);
}

// Has to be owned by a shared_ptr, because its callbacks are built from weak_from_this(). That
// pointer is still empty inside the constructor, so the work that creates callbacks sits in
// start().
class WebViewHost::Impl : public std::enable_shared_from_this<Impl> {
 private:
  // Wraps a member step as a COM callback that does nothing once the host is
  // gone or shut down, and never lets an exception cross into the runtime.
  template <class F>
  auto guard(F step) {
    // The locked pointer lives until the step returns, so Impl stays valid even if the step makes
    // the owner destroy the host.
    return [weak = weak_from_this(), step](auto... args) -> HRESULT {
      const auto self = weak.lock();
      if (!self || self->closed_) return S_OK;
      try {
        step(*self, args...);
      } catch (const std::exception& error) {
        // Goes through fail(), so an exception reaches on_failure only if start-up is still under
        // way and nothing was reported before.
        self->fail(std::string("web view set-up: ") + error.what());
      } catch (...) {
        self->fail("web view set-up: unexpected error");
      }
      // S_OK even after a failed step: fail() has already dealt with it, and the runtime has
      // nothing to add.
      return S_OK;
    };
  }

 public:
  Impl(HWND window, WebViewHostConfig config)
      : window_(window), config_(std::move(config)), origins_(origins_of(*config_.context)) {}

  // `unavailable` is the description to report when there is no factory to call, so each
  // constructor can give its own reason.
  void start(const EnvironmentFactory& factory, const std::string& unavailable) {
    if (!factory) return fail(unavailable);
    auto options = make_com<EnvironmentOptions>(webview_start_arguments(*config_.context));
    auto handler = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        guard([](Impl& self, HRESULT result, ICoreWebView2Environment* environment) {
          self.on_environment(result, environment);
        }));
    // A factory may report one failure both to the handler and as its result. The failed_ flag
    // makes that a single on_failure call.
    const HRESULT result = factory(config_.user_data_folder.c_str(), options.get(), handler.get());
    if (FAILED(result)) fail(step_failed("creating the WebView2 environment", result));
  }

  void shutdown() {
    // close() and the destructor both come here, so the second call must find nothing left to do.
    if (closed_) return;
    // Set before anything is torn down: events raised by the calls below then find the host closed
    // and are ignored.
    closed_ = true;
    // Must run while environment_ is still set, because respond() builds the closing answers with
    // it.
    release_held_requests();
    if (webview_) {
      webview_->remove_WebResourceRequested(resource_token_);
      webview_->remove_WebMessageReceived(message_token_);
      webview_->remove_ContentLoading(loading_token_);
    }
    // The web view belongs to the controller, so its handlers and this reference go first, then
    // the controller is closed, and the environment that made it goes last.
    webview_.reset();
    if (controller_) controller_->Close();
    controller_.reset();
    environment_.reset();
  }

  void resize() {
    // A resize before the controller exists is not lost, since on_controller() calls this method
    // itself once there is one.
    if (!controller_) return;
    RECT bounds{};
    // A client rectangle starts at 0,0, so an 800 by 600 client area gives the bounds {0, 0, 800,
    // 600}, which fill the window.
    if (window_ && GetClientRect(window_, &bounds)) controller_->put_Bounds(bounds);
  }

  void focus() {
    if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  }

  void moved() {
    if (controller_) controller_->NotifyParentWindowPositionChanged();
  }

  bool has_controller() const { return static_cast<bool>(controller_); }

 private:
  void fail(const std::string& description) {
    // Reports the first start-up failure only. After shutdown nobody waits for it, and once
    // navigation has started the start-up counts as done, so later calls are silent.
    if (failed_ || closed_ || navigated_) return;
    // Set before the callback runs, so a failure raised from inside it is not reported again.
    failed_ = true;
    if (config_.on_failure) config_.on_failure(description);
  }

  void on_environment(HRESULT result, ICoreWebView2Environment* environment) {
    if (FAILED(result) || !environment) {
      // A success code without an object would print as 0x00000000, so E_POINTER stands in for it.
      return fail(
          step_failed("creating the WebView2 environment", FAILED(result) ? result : E_POINTER));
    }
    // The argument is lent for the callback only. The reference is kept because each response is
    // created through the environment.
    environment_ = ComPtr<ICoreWebView2Environment>::retain(environment);
    auto handler = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        guard([](Impl& self, HRESULT created, ICoreWebView2Controller* controller) {
          self.on_controller(created, controller);
        }));
    const HRESULT started = environment_->CreateCoreWebView2Controller(window_, handler.get());
    if (FAILED(started)) fail(step_failed("creating the WebView2 controller", started));
  }

  void on_controller(HRESULT result, ICoreWebView2Controller* controller) {
    if (FAILED(result) || !controller) {
      return fail(
          step_failed("creating the WebView2 controller", FAILED(result) ? result : E_POINTER));
    }
    // Stored before the remaining steps, so resize() and focus() below can use it and shutdown()
    // can close it if one of them fails.
    controller_ = ComPtr<ICoreWebView2Controller>::retain(controller);
    HRESULT got = controller_->get_CoreWebView2(webview_.put());
    if (FAILED(got) || !webview_) return fail(step_failed("getting the web view", got));

    const WebViewSettings& wanted = config_.context->main_window.webview;
    // apply_settings() has already reported the failure when it returns false, so returning is
    // enough. The same holds for install_handlers() below.
    if (!apply_settings(wanted)) return;
    // Seen before the first paint and wherever the page is transparent.
    if (auto controller2 =
            controller_.query<ICoreWebView2Controller2>(iid_of<ICoreWebView2Controller2>())) {
      // The interface is missing on an older runtime, and the default background then stays. Alpha
      // goes first, in the member order of COREWEBVIEW2_COLOR.
      const Rgba& c = wanted.default_background;
      controller2->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{c.a, c.r, c.g, c.b});
    }
    // The window handles file drops itself; a file dropped on the page must
    // not navigate away from it.
    if (auto controller4 =
            controller_.query<ICoreWebView2Controller4>(iid_of<ICoreWebView2Controller4>())) {
      controller4->put_AllowExternalDrop(wanted.external_drop ? TRUE : FALSE);
    }
    // Sized before it is made visible, so it does not appear with the wrong bounds.
    resize();
    controller_->put_IsVisible(wanted.visible_after_creation ? TRUE : FALSE);
    if (wanted.focused_after_creation) focus();

    // The handlers have to be in place before navigation, because the page itself is served
    // through them.
    if (!install_handlers()) return;

    bridge::InjectedScriptConfig script;
    script.token = config_.router->token().text();
    script.endpoint_base = config_.context->bridge_endpoint;
    // The window's label serves for both fields, and the router calls below pass the same label.
    script.window_label = config_.context->main_window.label;
    script.webview_label = config_.context->main_window.label;
    script.channel = bridge::FallbackChannel::webview2_post_message;
    const std::wstring text = widen(bridge::injected_script(script));
    // The page must not load before the bridge is in place: navigate only
    // once the runtime has taken the script.
    auto added = make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
        guard([](Impl& self, HRESULT done, LPCWSTR) { self.on_script_added(done); }));
    // Success here only means that the request was accepted. Navigation waits for
    // on_script_added(), which gets the actual outcome.
    const HRESULT queued = webview_->AddScriptToExecuteOnDocumentCreated(text.c_str(), added.get());
    if (FAILED(queued)) fail(step_failed("adding the bridge script", queued));
  }

  // Returns false only when the settings object cannot be had, after reporting that. The results
  // of the single setters are not looked at, so a refused setting does not stop the start.
  bool apply_settings(const WebViewSettings& wanted) {
    ComPtr<ICoreWebView2Settings> settings;
    const HRESULT got = webview_->get_Settings(settings.put());
    if (FAILED(got) || !settings) {
      fail(step_failed("getting the web view settings", got));
      return false;
    }
    auto flag = [](bool on) { return on ? TRUE : FALSE; };
    // The script switch comes from the window's configuration, while the flags below come from its
    // web view part.
    settings->put_IsScriptEnabled(flag(config_.context->main_window.javascript));
    settings->put_IsWebMessageEnabled(TRUE);  // the bridge's fallback channel
    settings->put_IsStatusBarEnabled(flag(wanted.status_bar));
    settings->put_AreDevToolsEnabled(flag(wanted.dev_tools));
    settings->put_AreDefaultContextMenusEnabled(flag(wanted.default_context_menu));
    settings->put_IsZoomControlEnabled(flag(wanted.zoom_control));
    // Newer settings: a runtime without them has no such gesture to turn off.
    if (auto settings5 = settings.query<ICoreWebView2Settings5>(iid_of<ICoreWebView2Settings5>())) {
      settings5->put_IsPinchZoomEnabled(flag(wanted.pinch_zoom));
    }
    if (auto settings6 = settings.query<ICoreWebView2Settings6>(iid_of<ICoreWebView2Settings6>())) {
      settings6->put_IsSwipeNavigationEnabled(flag(wanted.swipe_navigation));
    }
    return true;
  }

  // Registers the filters and the three event handlers. These callbacks repeat the weak-pointer
  // and closed_ tests of guard() but catch nothing, so on_resource_requested() and
  // on_web_message() have try blocks of their own.
  bool install_handlers() {
    for (const std::string& origin : {origins_.page, origins_.bridge}) {
      // Covers each path below the origin. Requests to other origins raise no event and go their
      // normal way.
      const std::wstring filter = widen(origin + "/*");
      const HRESULT added = webview_->AddWebResourceRequestedFilter(
          filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
      if (FAILED(added)) {
        fail(step_failed("registering the request filter", added));
        return false;
      }
    }
    auto requested = make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
        [weak = weak_from_this()](ICoreWebView2*,
                                  ICoreWebView2WebResourceRequestedEventArgs* args) {
          if (const auto self = weak.lock(); self && !self->closed_ && args) {
            self->on_resource_requested(args);
          }
          return S_OK;
        });
    // The token is kept in a member because shutdown() needs it to remove the handler.
    HRESULT result = webview_->add_WebResourceRequested(requested.get(), &resource_token_);
    if (FAILED(result)) {
      fail(step_failed("handling web requests", result));
      return false;
    }
    auto message = make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
        [weak = weak_from_this()](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
          if (const auto self = weak.lock(); self && !self->closed_ && args) {
            self->on_web_message(args);
          }
          return S_OK;
        });
    result = webview_->add_WebMessageReceived(message.get(), &message_token_);
    if (FAILED(result)) {
      fail(step_failed("handling web messages", result));
      return false;
    }
    auto loading = make_handler<ICoreWebView2ContentLoadingEventHandler>(
        [weak = weak_from_this()](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*) {
          // A new document is loading, so the old one that sent the held
          // requests is gone and can no longer see what becomes of them.
          if (const auto self = weak.lock(); self && !self->closed_) self->release_held_requests();
          return S_OK;
        });
    result = webview_->add_ContentLoading(loading.get(), &loading_token_);
    if (FAILED(result)) {
      fail(step_failed("watching document loads", result));
      return false;
    }
    return true;
  }

  // The last step of start-up, reached through guard(), so webview_ is still set here.
  void on_script_added(HRESULT result) {
    if (FAILED(result)) return fail(step_failed("adding the bridge script", result));
    const std::wstring start = widen(config_.context->start_url);
    const HRESULT navigated = webview_->Navigate(start.c_str());
    if (FAILED(navigated)) return fail(step_failed("navigating to the page", navigated));
    // Set only after Navigate has accepted the address. From here on fail() reports nothing.
    navigated_ = true;
  }

  // --- Requests -----------------------------------------------------------

  void on_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args) {
    ComPtr<ICoreWebView2WebResourceRequest> request;
    if (FAILED(args->get_Request(request.put())) || !request) return;
    CoTaskString uri;
    if (FAILED(request->get_Uri(uri.put()))) return;
    const std::string url = uri.utf8();
    try {
      // Compares against the same origins_ that the filters were built from, so the two cannot
      // disagree about what belongs to the host.
      switch (classify_request(url, origins_)) {
        case RequestTarget::page:
          return serve_page(args, url);
        case RequestTarget::bridge:
          return serve_bridge(args, request.get(), url);
        case RequestTarget::other:
          return;  // not one of ours: the filters should not have sent it
      }
    } catch (const std::exception&) {
      // Out of memory while answering: a plain failure rather than letting
      // the request go on to the network.
      HttpAnswer failure{500, {{"Content-Type", "text/plain"}}, "internal error"};
      respond(args, failure.status, failure.headers, failure.body.data(), failure.body.size());
    }
  }

  void serve_page(ICoreWebView2WebResourceRequestedEventArgs* args, const std::string& url) {
    const AppContext& context = *config_.context;
    const auto asset_url = asset_url_for(url, origins_);
    // An address that maps to no asset is passed on as an empty string, which leaves the choice of
    // answer to serve_asset().
    const Response response = serve_asset(*context.assets, asset_url.value_or(std::string()),
                                          context.page_origin, context.policy);
    respond(args, response.status, response.headers, response.body.data(), response.body.size());
  }

  void serve_bridge(ICoreWebView2WebResourceRequestedEventArgs* args,
                    ICoreWebView2WebResourceRequest* request, const std::string& url) {
    const std::string& page_origin = config_.context->page_origin;
    CoTaskString method_text;
    request->get_Method(method_text.put());
    const std::string method = method_text.utf8();
    // The page and the bridge have different origins, so the engine may ask for permission with
    // OPTIONS before it sends the POST. That request carries no operation and is answered before
    // any body is read.
    if (method == "OPTIONS") return respond(args, bridge_preflight_answer(page_origin));
    if (method != "POST") return respond(args, bridge_method_not_allowed(page_origin));

    ComPtr<ICoreWebView2HttpRequestHeaders> headers;
    request->get_Headers(headers.put());
    // If the headers could not be had, both values are nullopt and the router judges the resulting
    // origin like any other.
    const std::string origin = request_origin(header_value(headers.get(), L"Origin"),
                                              header_value(headers.get(), L"Referer"));
    ComPtr<IStream> content;
    request->get_Content(content.put());
    const auto body = read_body(content.get(), max_bridge_body);
    // An unreadable or oversized body is treated like a dropped request: held open, with no answer
    // that tells the sender why.
    if (!body) return hold(args);

    // Taken from the address of the request. The message channel has no such address and calls the
    // router without one.
    const std::string operation = bridge_operation_for(url, origins_);
    const bridge::Answer answer = config_.router->handle_body(
        *body, origin, config_.context->main_window.label, *config_.windows, operation);
    if (answer.kind == bridge::Answer::Kind::drop) return hold(args);
    respond(args, bridge_http_answer(answer, page_origin));
  }

  // The bridge's second way in: the same router handles the text, but the answer goes back as a
  // posted message instead of an HTTP response.
  void on_web_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
    CoTaskString source;
    if (FAILED(args->get_Source(source.put()))) return;
    CoTaskString text;
    // Only the injected script's text messages are requests.
    if (FAILED(args->TryGetWebMessageAsString(text.put()))) return;
    try {
      const bridge::Answer answer =
          config_.router->handle_body(text.utf8(), origin_of(source.utf8()),
                                      config_.context->main_window.label, *config_.windows);
      // webview_ is tested after the call in case handling the request led to shutdown(), which
      // clears it. An answer without JSON posts nothing.
      if (const auto json = fallback_answer_json(answer); json && webview_) {
        webview_->PostWebMessageAsJson(widen(*json).c_str());
      }
    } catch (const std::exception&) {
      // Nothing to answer with; the request simply stays unanswered.
    }
  }

  void respond(ICoreWebView2WebResourceRequestedEventArgs* args, const HttpAnswer& answer) {
    respond(args, answer.status, answer.headers, answer.body.data(), answer.body.size());
  }

  void respond(ICoreWebView2WebResourceRequestedEventArgs* args, int status,
               const HeaderList& headers, const void* body, std::size_t size) {
    // Responses are made by the environment, so nothing can be answered before it exists or after
    // shutdown() has released it.
    if (!environment_) return;
    // SHCreateMemStream copies the bytes, so the body only has to live until this call returns. A
    // null body of size 0 gives an empty stream.
    auto stream = ComPtr<IStream>::adopt(
        SHCreateMemStream(static_cast<const BYTE*>(body), static_cast<UINT>(size)));
    if (!stream) return;
    const std::wstring reason = widen(reason_phrase(status));
    const std::wstring header_text = widen(format_headers(headers));
    ComPtr<ICoreWebView2WebResourceResponse> response;
    if (FAILED(environment_->CreateWebResourceResponse(stream.get(), status, reason.c_str(),
                                                       header_text.c_str(), response.put()))) {
      return;
    }
    args->put_Response(response.get());
  }

  // A request that gets no answer: without a response the engine would send
  // it on to the network (ipc.localhost resolves to this machine), so it is
  // deferred and held until its document is gone.
  void hold(ICoreWebView2WebResourceRequestedEventArgs* args) {
    HeldRequest held;
    if (FAILED(args->GetDeferral(held.deferral.put())) || !held.deferral) return;
    // args is lent for the event callback, while the held request outlives it, hence the reference
    // of its own.
    held.args = ComPtr<ICoreWebView2WebResourceRequestedEventArgs>::retain(args);
    held_.push_back(std::move(held));
    // Tested after the push: the 65th request makes the oldest one go, so 64 remain.
    if (held_.size() > max_held_requests) {
      release(held_.front());
      held_.pop_front();
    }
  }

  // Ends a held request with an empty answer that no document may read (no
  // Access-Control-Allow-Origin), so it still reaches no network and tells
  // the sender nothing.
  void release(HeldRequest& held) {
    respond(held.args.get(), 204, {{"Cache-Control", "no-store"}}, nullptr, 0);
    // Must follow the response, because completing the deferral ends the event and the engine then
    // acts on whatever was set.
    held.deferral->Complete();
  }

  void release_held_requests() {
    for (HeldRequest& held : held_) release(held);
    held_.clear();
  }

  HWND window_;
  WebViewHostConfig config_;
  // Declared after config_ because its initialiser reads that member, and members are initialised
  // in declaration order.
  WebOrigins origins_;
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> webview_;
  EventRegistrationToken resource_token_{};
  EventRegistrationToken message_token_{};
  EventRegistrationToken loading_token_{};
  // Oldest first: hold() appends at the back and releases from the front.
  std::deque<HeldRequest> held_;
  // The three flags only ever go from false to true, so one Impl makes one start and cannot be
  // opened again after shutdown.
  bool failed_ = false;
  bool navigated_ = false;
  bool closed_ = false;
};

namespace {

// Holds either a factory and an empty text, or no factory and the reason why, which matches the
// two arguments of start().
struct LoaderFactory {
  EnvironmentFactory factory;
  std::string unavailable;
};

LoaderFactory loader_factory() {
  std::shared_ptr<WebView2Loader> loader = WebView2Loader::load();
  if (!loader) return {nullptr, "the WebView2 loader (WebView2Loader.dll) could not be loaded"};
  // The lambda holds a shared reference, so the loader stays alive as long as any copy of the
  // factory does.
  return {[loader](const wchar_t* folder, ICoreWebView2EnvironmentOptions* options,
                   ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
            return loader->create_environment(folder, options, handler);
          },
          {}};
}

}  // namespace

WebViewHost::WebViewHost(HWND window, WebViewHostConfig config)
    : impl_(std::make_shared<Impl>(window, std::move(config))) {
  const LoaderFactory loader = loader_factory();
  // Called once make_shared has returned, since start() builds callbacks from weak_from_this().
  // on_failure may already run in here, before the caller has its WebViewHost.
  impl_->start(loader.factory, loader.unavailable);
}

WebViewHost::WebViewHost(HWND window, WebViewHostConfig config, EnvironmentFactory factory)
    : impl_(std::make_shared<Impl>(window, std::move(config))) {
  impl_->start(factory, "no WebView2 environment factory was given");
}

// Shuts down explicitly instead of relying on Impl's destructor: a callback in progress may hold
// another reference, and Impl would then live on.
WebViewHost::~WebViewHost() { impl_->shutdown(); }

void WebViewHost::resize() { impl_->resize(); }
void WebViewHost::focus() { impl_->focus(); }
void WebViewHost::moved() { impl_->moved(); }
void WebViewHost::close() { impl_->shutdown(); }
bool WebViewHost::has_controller() const { return impl_->has_controller(); }

}  // namespace murbo::win
