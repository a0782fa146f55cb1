#include "win/webview2/web_view.hpp"

#include <windows.h>

#include <cstdio>
#include <exception>
#include <optional>
#include <utility>

#include "win/webview2/bridge.hpp"
#include "win/webview2/com_object.hpp"
#include "win/webview2/environment_options.hpp"
#include "win/webview2/events.hpp"
#include "win/webview2/recovery.hpp"
#include "win/webview2/requests.hpp"
#include "win/webview2/runtime_loader.hpp"
#include "win/webview2/script_injection.hpp"
#include "win/webview2/settings.hpp"
#include "win/webview2/window_watch.hpp"
#include "win/win_error.hpp"
#include "win/win_handles.hpp"

namespace murbo::win {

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
        bridge_(bridge::host_settings(*config_.context, config_.token.value()), *config_.windows),
        recovery_(config_.schedule, [this](RecoveryKind kind) { run_recovery(kind); }) {}

  // Watches the window for what the controller must hear of (moves, the
  // window's end) and for the recovery timer. The window proc of its owner
  // stays as it is.
  void watch_window() {
    WindowEvents events;
    // Its popups and the accessibility tree follow the window.
    events.moved = [this] { moved(); };
    events.timer = [this](UINT_PTR timer) { return recovery_.on_timer(timer); };
    // The controller goes while its parent window still exists.
    events.destroyed = [this] { shutdown(); };
    if (watch_.start(window_, std::move(events))) recovery_.use_timer(window_);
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
    recovery_.cancel();
    watch_.stop();
    recovery_.use_timer(nullptr);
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
  HANDLE browser_process() const { return browser_.get(); }

  void post_json(const std::string& json) {
    if (webview_ && !closed_) webview_->PostWebMessageAsJson(utf8_to_wide(json).c_str());
  }

 private:
  // A step that failed. Before the page was first shown this ends the start
  // (once); afterwards the web view is made anew, paced by the back-off.
  // `environment` is the answer of a failed environment creation.
  void fail(const std::string& description, HRESULT environment = S_OK) {
    if (closed_) return;
    if (shown_once_) {
      std::fprintf(stderr, "MURBO BINGO: %s; starting the web view again\n", description.c_str());
      return recover(RecoveryKind::recreate);
    }
    if (failed_) return;
    failed_ = true;
    if (FAILED(environment) && config_.on_environment_failure) {
      config_.on_environment_failure(environment);
    }
    if (config_.on_failure) config_.on_failure(description);
  }

  // --- Recovery --------------------------------------------------------------

  void recover(RecoveryKind kind) {
    if (!closed_) recovery_.request(kind);
  }

  void run_recovery(RecoveryKind kind) {
    if (closed_) return;
    if (kind == RecoveryKind::reload && webview_) {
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
    events_.remove(webview_.get());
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
    // Opened now, while it runs: the data folder is the next window's only
    // once this process has ended.
    UINT32 browser = 0;
    if (SUCCEEDED(webview_->get_BrowserProcessId(&browser)) && browser != 0) {
      browser_.reset(OpenProcess(SYNCHRONIZE, FALSE, browser));
    }
    bridge_.attach(environment_.get(), webview_.get());

    const WebViewConfig wanted = web_view_config(config_.context->main_window);
    const HRESULT set = apply_settings(webview_.get(), controller_.get(), wanted);
    if (FAILED(set)) return fail(describe_hresult("getting the web view settings", set));
    resize();
    controller_->put_IsVisible(wanted.visible_after_creation ? TRUE : FALSE);
    if (wanted.focused_after_creation) focus();

    if (!install_handlers()) return;

    // The page must not load before the bridge is in place: navigate only
    // once the runtime has taken the script.
    auto added = make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
        guard([](Impl& self, HRESULT done, LPCWSTR) { self.on_script_added(done); }));
    const HRESULT queued =
        inject_scripts(webview_.get(), bridge_.script(), config_.page_script, added.get());
    if (FAILED(queued)) fail(describe_hresult("adding the bridge script", queued));
  }

  // Wraps an event step: nothing once the host is gone or closed.
  template <class F>
  auto live(F step) {
    return [weak = weak_from_this(), step](auto... args) {
      if (const auto self = weak.lock(); self && !self->closed_) step(*self, args...);
    };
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
    WebViewEventSink sink;
    sink.resource_requested =
        live([](Impl& self, ICoreWebView2WebResourceRequestedEventArgs* args) {
          sort_request(args, self.environment_.get(), self.bridge_, *self.config_.context,
                       self.origins_);
        });
    sink.web_message = live([](Impl& self, ICoreWebView2WebMessageReceivedEventArgs* args) {
      sort_message(args, self.bridge_, self.config_.on_page_json);
    });
    // A new document is loading, so the old one that sent the held
    // requests is gone and can no longer see what becomes of them.
    sink.content_loading = live([](Impl& self) { self.bridge_.on_new_document(); });
    sink.process_failed = live([](Impl& self, COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
      if (const auto recovery = recovery_for(kind)) self.recover(*recovery);
    });
    sink.navigation_completed = live([](Impl& self) {
      if (self.config_.on_page_loaded) self.config_.on_page_loaded();
    });
    if (const auto failure = events_.add(webview_.get(), sink)) {
      fail(*failure);
      return false;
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

  HWND window_;
  WebViewHostConfig config_;
  WebOrigins origins_;
  WebViewBridge bridge_;
  PendingRecovery recovery_;
  EnvironmentFactory factory_;
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> webview_;
  WebViewEvents events_;
  WindowWatch watch_;
  UniqueKernelObject browser_;
  unsigned generation_ = 0;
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
HANDLE WebViewHost::browser_process() const { return impl_->browser_process(); }
void WebViewHost::post_json(const std::string& json) { impl_->post_json(json); }

}  // namespace murbo::win
