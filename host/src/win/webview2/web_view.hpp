#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "bridge/operations.hpp"
#include "bridge/token.hpp"
#include "core/app_context.hpp"
#include "win/webview2/webview2_api.hpp"

namespace murbo::win {

// Starts the environment: the glue calls it once with the user data folder,
// the options (start arguments) and the handler that receives the
// environment. The real one is the loader's CreateCoreWebView2EnvironmentWithOptions
// (with no browser folder); tests pass a fake runtime's.
using EnvironmentFactory =
    std::function<HRESULT(const wchar_t* user_data_folder, ICoreWebView2EnvironmentOptions* options,
                          ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler)>;

struct WebViewHostConfig {
  const AppContext* context = nullptr;       // outlives the host
  std::optional<bridge::BridgeToken> token;  // the run's; required
  bridge::WindowOps* windows = nullptr;      // outlives the host
  std::wstring user_data_folder;             // LocalAppData\<identifier>
  // Start-up failed (environment, controller, script or navigation). Called
  // at most once, on the window's thread, possibly before the constructor
  // returns. The text is a description without the product prefix.
  std::function<void(const std::string& description)> on_failure;
  // The start failed because no environment could be made: the loader's or
  // the runtime's answer, called just before on_failure.
  std::function<void(HRESULT result)> on_environment_failure;
  // Runs `task` on the window's thread after `delay` (the recovery after a
  // web-view process failure). Empty: a timer of the window does it.
  std::function<void(std::chrono::milliseconds delay, std::function<void()> task)> schedule;
  // Run at document start after the bridge's script (the save status).
  std::string page_script;
  // The web view exists, has its settings and script, and loads the page:
  // the window may be shown. For each web view made (again after a recovery).
  std::function<void()> on_web_view_ready;
  // Each finished navigation of the page, on the window's thread.
  std::function<void()> on_page_loaded;
  // Each message the page posted as JSON rather than as a string (the
  // bridge's are strings), as JSON text, on the window's thread: the save
  // status script's notices of the page's saves.
  std::function<void(const std::string& json)> on_page_json;
};

// The web view of the main window: created on `window`, filling its client
// area, serving the page and the bridge. Everything runs on the thread that
// owns the window, which must pump messages for creation to finish. It
// watches the window itself (a subclass): a move is passed on to the
// controller, and the window's destruction closes the controller while the
// window still exists. A failed page process reloads the page, a failed
// browser process makes the web view anew, both paced by a back-off; a
// request for a new window is refused.
class WebViewHost {
 public:
  // Through Microsoft's WebView2 loader, from the program's folder or the
  // system folders.
  WebViewHost(HWND window, WebViewHostConfig config);
  // Through the given factory (a fake runtime in tests).
  WebViewHost(HWND window, WebViewHostConfig config, EnvironmentFactory factory);
  ~WebViewHost();

  WebViewHost(const WebViewHost&) = delete;
  WebViewHost& operator=(const WebViewHost&) = delete;

  // Fits the web view to the window's client area again (WM_SIZE).
  void resize();
  // Gives the web view the keyboard focus (WM_SETFOCUS, WM_ACTIVATE).
  void focus();
  // Tells the web view that the window moved (WM_MOVE, which the host also
  // sees itself), so that its popups and accessibility tree follow.
  void moved();
  // Closes the web view (as at WM_DESTROY); the destructor does the same if
  // it has not happened. Requests and events that arrive later are ignored.
  void close();
  // True from the controller's creation until close.
  bool has_controller() const;
  // The browser process of the latest web view (a handle to wait on, kept
  // past close), or nullptr when the runtime named none.
  HANDLE browser_process() const;
  // Posts a JSON message to the page (its `message` event gets the object);
  // nothing while there is no web view.
  void post_json(const std::string& json);

  class Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

// The engine's start arguments as the glue passes them to the options.
std::wstring webview_start_arguments(const AppContext& context);

}  // namespace murbo::win
