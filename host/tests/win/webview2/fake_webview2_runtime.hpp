#pragma once

// FakeWebView2Runtime: stands in for the WebView2 runtime, which cannot run
// here. It implements the SDK header's interfaces (environment, controller,
// web view, settings, requests and responses, deferrals, messages; every
// method it does not play answers E_NOTIMPL), records what
// the glue asks of them, and lets a test fire the runtime's events. Like the
// real runtime it completes asynchronous calls later, from the "message
// loop": here, run_pending().

#include <windows.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "event_handlers.hpp"
#include "win/com_ptr.hpp"
#include "win/webview2/web_view.hpp"

namespace murbo::win::fake {

struct RecordedResponse {
  int status = 0;
  std::wstring reason;
  std::wstring headers;  // as given to CreateWebResourceResponse
  std::vector<std::uint8_t> body;

  // The value of one header line, or nullopt.
  std::optional<std::string> header(const std::string& name) const;
};

// What became of one request the test sent through WebResourceRequested.
struct RequestOutcome {
  std::optional<RecordedResponse> response;
  bool deferred = false;   // GetDeferral was called
  bool completed = false;  // and Complete after it

  // What the engine would do next: a request that ends without a response
  // goes on to the network.
  bool goes_to_network() const { return !response && (!deferred || completed); }
};

// What became of one NewWindowRequested the test fired.
struct NewWindowOutcome {
  std::optional<bool> handled;
  bool new_window_given = false;
};

struct ControllerState {
  HWND parent = nullptr;
  std::optional<bool> visible;
  std::optional<RECT> bounds;
  int focus_moves = 0;
  int position_notices = 0;
  std::optional<COREWEBVIEW2_COLOR> background;
  std::optional<bool> external_drop;
  bool closed = false;
  // Whether the parent window still existed when Close came.
  std::optional<bool> parent_alive_at_close;
};

struct SettingsState {
  std::optional<bool> script;
  std::optional<bool> web_message;
  std::optional<bool> status_bar;
  std::optional<bool> dev_tools;
  std::optional<bool> default_context_menus;
  std::optional<bool> zoom_control;
  std::optional<bool> pinch_zoom;
  std::optional<bool> swipe_navigation;
};

class FakeWebView2Runtime {
 public:
  // Failure injection: what each step reports.
  HRESULT factory_result = S_OK;
  HRESULT environment_result = S_OK;
  HRESULT controller_result = S_OK;
  HRESULT script_result = S_OK;
  // An older runtime: no Controller2/4, no Settings5/6.
  bool legacy_runtime = false;
  // The next this many CreateWebResourceResponse calls fail.
  int response_failures = 0;
  HRESULT reload_result = S_OK;
  // What GetDeferral of every request reports.
  HRESULT deferral_result = S_OK;

  FakeWebView2Runtime();
  ~FakeWebView2Runtime();
  FakeWebView2Runtime(const FakeWebView2Runtime&) = delete;
  FakeWebView2Runtime& operator=(const FakeWebView2Runtime&) = delete;

  // Plays CreateCoreWebView2EnvironmentWithOptions.
  EnvironmentFactory factory();
  // Runs the completions the runtime owes, in order, until none are left.
  void run_pending();

  // --- What the glue did ---
  int factory_calls = 0;
  std::wstring user_data_folder;
  std::wstring browser_arguments;  // read back from the options object
  std::wstring target_version;     // likewise
  int controllers_created = 0;
  int controller_closes = 0;
  int reloads = 0;
  std::vector<std::string> calls;  // "AddScript", "Navigate <url>", … in order
  std::vector<std::wstring> scripts;
  std::vector<std::wstring> navigations;
  std::vector<std::pair<std::wstring, COREWEBVIEW2_WEB_RESOURCE_CONTEXT>> filters;
  std::vector<std::wstring> posted_json;
  std::vector<std::wstring> executed_scripts;
  ControllerState controller;
  SettingsState settings;
  int handlers_registered() const;

  // --- Events the test fires ---
  using Headers = std::vector<std::pair<std::wstring, std::wstring>>;
  std::shared_ptr<RequestOutcome> request(const std::wstring& url,
                                          const std::wstring& method = L"GET",
                                          const std::string& body = {},
                                          const Headers& headers = {});
  void post_message(const std::wstring& source, const std::wstring& text);
  // A message that is not a string (postMessage of an object).
  void post_object_message(const std::wstring& source);
  void content_loading();
  void process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind);
  NewWindowOutcome new_window_requested(const std::wstring& uri);

  // --- Shared with the fake objects (fake_webview2_runtime.cpp) ---
  std::deque<std::function<void()>> pending;
  ComPtr<ICoreWebView2Environment> environment;
  ComPtr<ICoreWebView2> webview;
  EventHandlers handlers;  // of the web view
  std::int64_t next_token = 1;
};

}  // namespace murbo::win::fake
