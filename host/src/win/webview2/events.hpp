#pragma once

// The web view's event handlers, registered from one table and removed
// together: each entry names its event, what the start says when it cannot
// be registered, and whether the start needs it.

#include <functional>
#include <optional>
#include <string>

#include "win/webview2/webview2_api.hpp"

namespace murbo::win {

// Where the events go, each on the window's thread. A new window is refused
// by the table itself: the program has one.
struct WebViewEventSink {
  std::function<void(ICoreWebView2WebResourceRequestedEventArgs* args)> resource_requested;
  std::function<void(ICoreWebView2WebMessageReceivedEventArgs* args)> web_message;
  // A new document is loading.
  std::function<void()> content_loading;
  std::function<void(COREWEBVIEW2_PROCESS_FAILED_KIND kind)> process_failed;
  std::function<void()> navigation_completed;
};

class WebViewEvents {
 public:
  WebViewEvents() = default;
  WebViewEvents(const WebViewEvents&) = delete;
  WebViewEvents& operator=(const WebViewEvents&) = delete;

  // Registers every handler of the table on `webview`, in its order. The
  // description of the first that a needed one failed with, else nothing;
  // what was registered before it stays until remove().
  std::optional<std::string> add(ICoreWebView2* webview, const WebViewEventSink& sink);
  // Removes what add() registered.
  void remove(ICoreWebView2* webview);

  static constexpr std::size_t count = 6;

 private:
  EventRegistrationToken tokens_[count]{};
  bool added_[count]{};
};

}  // namespace murbo::win
