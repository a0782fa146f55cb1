#include "win/webview2/events.hpp"

#include <array>

#include "win/webview2/com_object.hpp"
#include "win/win_error.hpp"

namespace murbo::win {
namespace {

using AddFunction = HRESULT (*)(ICoreWebView2* webview, const WebViewEventSink& sink,
                                EventRegistrationToken* token);
using RemoveFunction = HRESULT (STDMETHODCALLTYPE ICoreWebView2::*)(EventRegistrationToken token);

struct Registration {
  const char* action;  // the failure text: "handling web requests", …
  bool needed;         // false: the start goes on without it
  AddFunction add;
  RemoveFunction remove;
};

// Registers a handler of interface `Handler` through `Add` that calls `call`
// with the event's arguments.
template <class Handler, auto Add, class Call>
HRESULT add_handler(ICoreWebView2* webview, Call call, EventRegistrationToken* token) {
  auto handler = make_handler<Handler>([call](ICoreWebView2*, auto* args) {
    call(args);
    return S_OK;
  });
  return (webview->*Add)(handler.get(), token);
}

constexpr std::array<Registration, WebViewEvents::count> registrations = {{
    {"handling web requests", true,
     [](ICoreWebView2* webview, const WebViewEventSink& sink, EventRegistrationToken* token) {
       return add_handler<ICoreWebView2WebResourceRequestedEventHandler,
                          &ICoreWebView2::add_WebResourceRequested>(
           webview,
           [call = sink.resource_requested](ICoreWebView2WebResourceRequestedEventArgs* args) {
             if (args && call) call(args);
           },
           token);
     },
     &ICoreWebView2::remove_WebResourceRequested},
    {"handling web messages", true,
     [](ICoreWebView2* webview, const WebViewEventSink& sink, EventRegistrationToken* token) {
       return add_handler<ICoreWebView2WebMessageReceivedEventHandler,
                          &ICoreWebView2::add_WebMessageReceived>(
           webview,
           [call = sink.web_message](ICoreWebView2WebMessageReceivedEventArgs* args) {
             if (args && call) call(args);
           },
           token);
     },
     &ICoreWebView2::remove_WebMessageReceived},
    {"watching document loads", true,
     [](ICoreWebView2* webview, const WebViewEventSink& sink, EventRegistrationToken* token) {
       return add_handler<ICoreWebView2ContentLoadingEventHandler,
                          &ICoreWebView2::add_ContentLoading>(
           webview,
           [call = sink.content_loading](ICoreWebView2ContentLoadingEventArgs*) {
             if (call) call();
           },
           token);
     },
     &ICoreWebView2::remove_ContentLoading},
    {"watching the web view's processes", true,
     [](ICoreWebView2* webview, const WebViewEventSink& sink, EventRegistrationToken* token) {
       return add_handler<ICoreWebView2ProcessFailedEventHandler,
                          &ICoreWebView2::add_ProcessFailed>(
           webview,
           [call = sink.process_failed](ICoreWebView2ProcessFailedEventArgs* args) {
             COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
             if (args && call && SUCCEEDED(args->get_ProcessFailedKind(&kind))) call(kind);
           },
           token);
     },
     &ICoreWebView2::remove_ProcessFailed},
    {"refusing new windows", true,
     [](ICoreWebView2* webview, const WebViewEventSink&, EventRegistrationToken* token) {
       return add_handler<ICoreWebView2NewWindowRequestedEventHandler,
                          &ICoreWebView2::add_NewWindowRequested>(
           webview,
           [](ICoreWebView2NewWindowRequestedEventArgs* args) {
             // The program has one window: a link or script that asks for
             // another gets none (handled, with no new web view given).
             if (args) args->put_Handled(TRUE);
           },
           token);
     },
     &ICoreWebView2::remove_NewWindowRequested},
    // Without it a reloaded page only keeps the status it starts with: no
    // reason to refuse the start.
    {"following navigations", false,
     [](ICoreWebView2* webview, const WebViewEventSink& sink, EventRegistrationToken* token) {
       return add_handler<ICoreWebView2NavigationCompletedEventHandler,
                          &ICoreWebView2::add_NavigationCompleted>(
           webview,
           [call = sink.navigation_completed](ICoreWebView2NavigationCompletedEventArgs*) {
             if (call) call();
           },
           token);
     },
     &ICoreWebView2::remove_NavigationCompleted},
}};

}  // namespace

std::optional<std::string> WebViewEvents::add(ICoreWebView2* webview,
                                              const WebViewEventSink& sink) {
  for (std::size_t at = 0; at < count; ++at) {
    const Registration& entry = registrations[at];
    const HRESULT result = entry.add(webview, sink, &tokens_[at]);
    added_[at] = SUCCEEDED(result);
    if (added_[at]) continue;
    tokens_[at] = {};
    if (entry.needed) return describe_hresult(entry.action, result);
  }
  return std::nullopt;
}

void WebViewEvents::remove(ICoreWebView2* webview) {
  for (std::size_t at = 0; at < count; ++at) {
    if (added_[at] && webview) (webview->*registrations[at].remove)(tokens_[at]);
    added_[at] = false;
    tokens_[at] = {};
  }
}

}  // namespace murbo::win
