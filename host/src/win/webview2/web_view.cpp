#include "win/webview2/web_view.hpp"

#include <commctrl.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>
#include <utility>

#include "bridge/host.hpp"
#include "core/reload_backoff.hpp"
#include "win/webview2/asset_scheme.hpp"
#include "win/webview2/bridge.hpp"
#include "win/webview2/co_task_string.hpp"
#include "win/webview2/com_object.hpp"
#include "win/webview2/environment_options.hpp"
#include "win/webview2/runtime_loader.hpp"
#include "win/win_error.hpp"

namespace murbo::win {
namespace {

// Our subclass of the window, and the timer of a pending recovery.
constexpr UINT_PTR subclass_id = 0x4D42;
constexpr UINT_PTR recovery_timer = 0x4D42;

}  // namespace

std::wstring webview_start_arguments(const AppContext& context) {
  return utf8_to_wide(context.main_window.webview.engine_arguments);
}

class WebViewHost::Impl : public std::enable_shared_from_this<Impl> {
 private:
  // Wraps a member step as a COM callback that does nothing once the host is
  // gone or shut down, and never lets an exception cross into the runtime.
  template <class F>
  auto guard(F step) {
    // A completion for a web view that was since dropped (a recovery made a
    // new one) finds nothing to act on either.
    return [weak = weak_from_this(), step, generation = generation_](auto... args) -> HRESULT {
      const auto self = weak.lock();
      if (!self || self->closed_ || self->generation_ != generation) return S_OK;
      try {
        step(*self, args...);
      } catch (const std::exception& error) {
        self->fail(std::string("web view set-up: ") + error.what());
      } catch (...) {
        self->fail("web view set-up: unexpected error");
      }
      return S_OK;
    };
  }

 public:
  Impl(HWND window, WebViewHostConfig config)
      : window_(window),
        config_(std::move(config)),
        origins_(origins_of(*config_.context)),
        bridge_(bridge::host_settings(*config_.context, config_.token.value()), *config_.windows,
                config_.run_on_window_thread) {}

  // Watches the window for what the controller must hear of (moves, the
  // window's end) and for the recovery timer. The window proc of its owner
  // stays as it is.
  void watch_window() {
    if (window_ && SetWindowSubclass(window_, &Impl::window_hook, subclass_id,
                                     reinterpret_cast<DWORD_PTR>(this))) {
      watching_ = true;
    }
  }

  void start(EnvironmentFactory factory, const std::string& unavailable) {
    factory_ = std::move(factory);
    if (!factory_) return fail(unavailable);
    create_environment();
  }

  void create_environment() {
    auto options = make_com<EnvironmentOptions>(webview_start_arguments(*config_.context));
    auto handler = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        guard([](Impl& self, HRESULT result, ICoreWebView2Environment* environment) {
          self.on_environment(result, environment);
        }));
    const HRESULT result = factory_(config_.user_data_folder.c_str(), options.get(), handler.get());
    if (FAILED(result)) {
      fail(describe_hresult("creating the WebView2 environment", result), result);
    }
  }

  void shutdown() {
    if (closed_) return;
    closed_ = true;
    if (watching_) {
      if (recovery_) KillTimer(window_, recovery_timer);
      RemoveWindowSubclass(window_, &Impl::window_hook, subclass_id);
      watching_ = false;
    }
    recovery_.reset();
    drop_web_view();
  }

  void resize() {
    if (!controller_) return;
    RECT bounds{};
    if (window_ && GetClientRect(window_, &bounds)) controller_->put_Bounds(bounds);
  }

  void focus() {
    if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  }

  void moved() {
    if (controller_) controller_->NotifyParentWindowPositionChanged();
  }

  bool has_controller() const { return static_cast<bool>(controller_); }

  void post_to_page(std::string message) { bridge_.host().post_to_page(std::move(message)); }

  void post_json(const std::string& json) {
    if (webview_ && !closed_) webview_->PostWebMessageAsJson(utf8_to_wide(json).c_str());
  }

 private:
  enum class Recovery { reload, recreate };

  static LRESULT CALLBACK window_hook(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                      UINT_PTR, DWORD_PTR data) {
    auto* self = reinterpret_cast<Impl*>(data);
    switch (message) {
      case WM_MOVE:
        // Its popups and the accessibility tree follow the window.
        self->moved();
        break;
      case WM_TIMER:
        if (wparam == recovery_timer) {
          KillTimer(window, recovery_timer);
          self->run_recovery();
          return 0;
        }
        break;
      case WM_DESTROY:
        // The controller goes while its parent window still exists.
        self->shutdown();
        break;
      default:
        break;
    }
    return DefSubclassProc(window, message, wparam, lparam);
  }

  // A step that failed. Before the page was first shown this ends the start
  // (once); afterwards the web view is made anew, paced by the back-off.
  // `environment` is the answer of a failed environment creation.
  void fail(const std::string& description, HRESULT environment = S_OK) {
    if (closed_) return;
    if (shown_once_) {
      std::fprintf(stderr, "MURBO BINGO: %s; starting the web view again\n", description.c_str());
      return recover(Recovery::recreate);
    }
    if (failed_) return;
    failed_ = true;
    if (FAILED(environment) && config_.on_environment_failure) {
      config_.on_environment_failure(environment);
    }
    if (config_.on_failure) config_.on_failure(description);
  }

  // --- Process failures ------------------------------------------------------

  void on_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    switch (kind) {
      case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
      case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
        // The page is gone or frozen; the saved game is in its storage, so
        // loading it again brings the game back.
        std::fprintf(stderr, "MURBO BINGO: the page's process failed; reloading\n");
        return recover(Recovery::reload);
      case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
        // The web view is closed for good: only a new environment and
        // controller bring the page back.
        std::fprintf(stderr, "MURBO BINGO: the web view's browser process ended; starting again\n");
        return recover(Recovery::recreate);
      default:
        // Helper processes (GPU, utility, …) the engine restarts itself; the
        // page has no frames of other processes.
        return;
    }
  }

  // Schedules one recovery; a second failure before it runs can only make
  // it stronger (a reload becomes a new web view).
  void recover(Recovery kind) {
    if (closed_) return;
    if (recovery_) {
      if (kind == Recovery::recreate) recovery_ = kind;
      return;
    }
    recovery_ = kind;
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    const std::int64_t delay = backoff_.next_delay_ms(now.count());
    if (config_.schedule) {
      config_.schedule(std::chrono::milliseconds(delay), [weak = weak_from_this()] {
        if (const auto self = weak.lock()) self->run_recovery();
      });
    } else if (!watching_ ||
               !SetTimer(window_, recovery_timer, static_cast<UINT>(delay), nullptr)) {
      run_recovery();
    }
  }

  void run_recovery() {
    if (closed_ || !recovery_) return;
    const Recovery kind = *recovery_;
    recovery_.reset();
    if (kind == Recovery::reload && webview_) {
      const HRESULT reloaded = webview_->Reload();
      if (SUCCEEDED(reloaded)) return;
      // A web view that cannot reload is made anew.
    }
    drop_web_view();
    create_environment();
  }

  // Lets go of the web view: the requests it holds, its handlers, the
  // controller (closed) and the environment.
  void drop_web_view() {
    bridge_.detach();
    if (webview_) {
      webview_->remove_WebResourceRequested(resource_token_);
      webview_->remove_WebMessageReceived(message_token_);
      webview_->remove_ContentLoading(loading_token_);
      webview_->remove_ProcessFailed(failed_token_);
      webview_->remove_NewWindowRequested(new_window_token_);
      webview_->remove_NavigationCompleted(navigated_token_);
    }
    webview_.reset();
    if (controller_) controller_->Close();
    controller_.reset();
    environment_.reset();
    ++generation_;
  }

  void on_environment(HRESULT result, ICoreWebView2Environment* environment) {
    if (FAILED(result) || !environment) {
      const HRESULT failed = FAILED(result) ? result : E_POINTER;
      return fail(describe_hresult("creating the WebView2 environment", failed), failed);
    }
    environment_ = ComPtr<ICoreWebView2Environment>::retain(environment);
    if (!IsWindow(window_)) return;  // the window went while the engine started
    auto handler = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        guard([](Impl& self, HRESULT created, ICoreWebView2Controller* controller) {
          self.on_controller(created, controller);
        }));
    const HRESULT started = environment_->CreateCoreWebView2Controller(window_, handler.get());
    if (FAILED(started)) fail(describe_hresult("creating the WebView2 controller", started));
  }

  void on_controller(HRESULT result, ICoreWebView2Controller* controller) {
    if (FAILED(result) || !controller) {
      return fail(describe_hresult("creating the WebView2 controller",
                                   FAILED(result) ? result : E_POINTER));
    }
    controller_ = ComPtr<ICoreWebView2Controller>::retain(controller);
    HRESULT got = controller_->get_CoreWebView2(webview_.put());
    if (FAILED(got) || !webview_) return fail(describe_hresult("getting the web view", got));
    bridge_.attach(environment_.get(), webview_.get());

    const WebViewConfig wanted = web_view_config(config_.context->main_window);
    if (!apply_settings(wanted)) return;
    // Seen before the first paint and wherever the page is transparent.
    if (auto controller2 =
            controller_.query<ICoreWebView2Controller2>(iid_of<ICoreWebView2Controller2>())) {
      const Rgba& c = wanted.background;
      controller2->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{c.a, c.r, c.g, c.b});
    }
    // The window handles file drops itself; a file dropped on the page must
    // not navigate away from it.
    if (auto controller4 =
            controller_.query<ICoreWebView2Controller4>(iid_of<ICoreWebView2Controller4>())) {
      controller4->put_AllowExternalDrop(wanted.external_drop ? TRUE : FALSE);
    }
    resize();
    controller_->put_IsVisible(wanted.visible_after_creation ? TRUE : FALSE);
    if (wanted.focused_after_creation) focus();

    if (!install_handlers()) return;

    std::wstring text = bridge_.script();
    text += utf8_to_wide(config_.page_script);
    // The page must not load before the bridge is in place: navigate only
    // once the runtime has taken the script.
    auto added = make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
        guard([](Impl& self, HRESULT done, LPCWSTR) { self.on_script_added(done); }));
    const HRESULT queued = webview_->AddScriptToExecuteOnDocumentCreated(text.c_str(), added.get());
    // The runtime has its own copy now.
    bridge::wipe(text);
    if (FAILED(queued)) fail(describe_hresult("adding the bridge script", queued));
  }

  bool apply_settings(const WebViewConfig& wanted) {
    ComPtr<ICoreWebView2Settings> settings;
    const HRESULT got = webview_->get_Settings(settings.put());
    if (FAILED(got) || !settings) {
      fail(describe_hresult("getting the web view settings", got));
      return false;
    }
    auto flag = [](bool on) { return on ? TRUE : FALSE; };
    settings->put_IsScriptEnabled(flag(wanted.javascript));
    settings->put_IsWebMessageEnabled(TRUE);  // the bridge's fallback channel
    settings->put_IsStatusBarEnabled(flag(wanted.status_bar));
    settings->put_AreDevToolsEnabled(flag(wanted.dev_tools));
    settings->put_AreDefaultContextMenusEnabled(flag(wanted.default_context_menu));
    settings->put_IsZoomControlEnabled(flag(wanted.zoom));
    // Newer settings: a runtime without them has no such gesture to turn off.
    if (auto settings5 = settings.query<ICoreWebView2Settings5>(iid_of<ICoreWebView2Settings5>())) {
      settings5->put_IsPinchZoomEnabled(flag(wanted.pinch_zoom));
    }
    if (auto settings6 = settings.query<ICoreWebView2Settings6>(iid_of<ICoreWebView2Settings6>())) {
      settings6->put_IsSwipeNavigationEnabled(flag(wanted.swipe_navigation));
    }
    return true;
  }

  bool install_handlers() {
    for (const std::string& origin : {origins_.page, origins_.bridge}) {
      const std::wstring filter = utf8_to_wide(origin + "/*");
      const HRESULT added = webview_->AddWebResourceRequestedFilter(
          filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
      if (FAILED(added)) {
        fail(describe_hresult("registering the request filter", added));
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
    HRESULT result = webview_->add_WebResourceRequested(requested.get(), &resource_token_);
    if (FAILED(result)) {
      fail(describe_hresult("handling web requests", result));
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
      fail(describe_hresult("handling web messages", result));
      return false;
    }
    auto loading = make_handler<ICoreWebView2ContentLoadingEventHandler>(
        [weak = weak_from_this()](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*) {
          // A new document is loading, so the old one that sent the held
          // requests is gone and can no longer see what becomes of them.
          if (const auto self = weak.lock(); self && !self->closed_)
            self->bridge_.on_new_document();
          return S_OK;
        });
    result = webview_->add_ContentLoading(loading.get(), &loading_token_);
    if (FAILED(result)) {
      fail(describe_hresult("watching document loads", result));
      return false;
    }
    auto process = make_handler<ICoreWebView2ProcessFailedEventHandler>(
        [weak = weak_from_this()](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
          COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
          if (const auto self = weak.lock();
              self && !self->closed_ && args && SUCCEEDED(args->get_ProcessFailedKind(&kind))) {
            self->on_process_failed(kind);
          }
          return S_OK;
        });
    result = webview_->add_ProcessFailed(process.get(), &failed_token_);
    if (FAILED(result)) {
      fail(describe_hresult("watching the web view's processes", result));
      return false;
    }
    auto new_window = make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
        [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
          // The program has one window: a link or script that asks for
          // another gets none (handled, with no new web view given).
          if (args) args->put_Handled(TRUE);
          return S_OK;
        });
    result = webview_->add_NewWindowRequested(new_window.get(), &new_window_token_);
    if (FAILED(result)) {
      fail(describe_hresult("refusing new windows", result));
      return false;
    }
    auto navigated = make_handler<ICoreWebView2NavigationCompletedEventHandler>(
        [weak = weak_from_this()](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*) {
          const auto self = weak.lock();
          if (self && !self->closed_ && self->config_.on_page_loaded)
            self->config_.on_page_loaded();
          return S_OK;
        });
    // Without it a reloaded page only keeps the status it starts with: no
    // reason to refuse the start.
    if (FAILED(webview_->add_NavigationCompleted(navigated.get(), &navigated_token_))) {
      navigated_token_ = {};
    }
    return true;
  }

  void on_script_added(HRESULT result) {
    if (FAILED(result)) return fail(describe_hresult("adding the bridge script", result));
    const std::wstring start = utf8_to_wide(config_.context->start_url);
    const HRESULT navigated = webview_->Navigate(start.c_str());
    if (FAILED(navigated)) return fail(describe_hresult("navigating to the page", navigated));
    shown_once_ = true;
    if (config_.on_web_view_ready) config_.on_web_view_ready();
  }

  // --- Requests -----------------------------------------------------------

  void on_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args) {
    // Only our two origins are filtered here, so whatever cannot be read is
    // still answered: left alone it would go on to the network.
    ComPtr<ICoreWebView2WebResourceRequest> request;
    CoTaskString uri;
    if (FAILED(args->get_Request(request.put())) || !request ||
        FAILED(request->get_Uri(uri.put()))) {
      return bridge_.answer(
          args, {500, bridge::reason_phrase(500), {{"Content-Type", "text/plain"}}, {}});
    }
    const std::string url = uri.utf8();
    try {
      switch (classify_request(url, origins_)) {
        case RequestTarget::page:
          if (!serve_page(environment_.get(), args, url, *config_.context, origins_)) {
            bridge_.answer_failed(args);
          }
          return;
        case RequestTarget::bridge:
          return bridge_.on_request(args, request.get(), url);
        case RequestTarget::other:
          return;  // not one of ours: the filters should not have sent it
      }
    } catch (const std::exception&) {
      // Out of memory while answering: a plain failure rather than letting
      // the request go on to the network.
      bridge_.answer(
          args,
          {500, bridge::reason_phrase(500), {{"Content-Type", "text/plain"}}, "internal error"});
    }
  }

  void on_web_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
    try {
      bridge_.on_message(args);
    } catch (const std::exception&) {
      // Nothing to answer with; the request simply stays unanswered.
    }
  }

  HWND window_;
  WebViewHostConfig config_;
  WebOrigins origins_;
  WebViewBridge bridge_;
  EnvironmentFactory factory_;
  ReloadBackoff backoff_;
  std::optional<Recovery> recovery_;
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> webview_;
  EventRegistrationToken resource_token_{};
  EventRegistrationToken message_token_{};
  EventRegistrationToken loading_token_{};
  EventRegistrationToken failed_token_{};
  EventRegistrationToken new_window_token_{};
  EventRegistrationToken navigated_token_{};
  unsigned generation_ = 0;
  bool watching_ = false;
  bool failed_ = false;
  bool shown_once_ = false;
  bool closed_ = false;
};

namespace {

struct LoaderFactory {
  EnvironmentFactory factory;
  std::string unavailable;
};

LoaderFactory loader_factory() {
  std::shared_ptr<WebView2Loader> loader = WebView2Loader::load();
  if (!loader) return {nullptr, "the WebView2 loader (WebView2Loader.dll) could not be loaded"};
  return {[loader](const wchar_t* folder, ICoreWebView2EnvironmentOptions* options,
                   ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
            return loader->create_environment(folder, options, handler);
          },
          {}};
}

}  // namespace

WebViewHost::WebViewHost(HWND window, WebViewHostConfig config)
    : impl_(std::make_shared<Impl>(window, std::move(config))) {
  impl_->watch_window();
  LoaderFactory loader = loader_factory();
  impl_->start(std::move(loader.factory), loader.unavailable);
}

WebViewHost::WebViewHost(HWND window, WebViewHostConfig config, EnvironmentFactory factory)
    : impl_(std::make_shared<Impl>(window, std::move(config))) {
  impl_->watch_window();
  impl_->start(std::move(factory), "no WebView2 environment factory was given");
}

WebViewHost::~WebViewHost() { impl_->shutdown(); }

void WebViewHost::resize() { impl_->resize(); }
void WebViewHost::focus() { impl_->focus(); }
void WebViewHost::moved() { impl_->moved(); }
void WebViewHost::close() { impl_->shutdown(); }
bool WebViewHost::has_controller() const { return impl_->has_controller(); }
void WebViewHost::post_to_page(std::string message) { impl_->post_to_page(std::move(message)); }
void WebViewHost::post_json(const std::string& json) { impl_->post_json(json); }

}  // namespace murbo::win
