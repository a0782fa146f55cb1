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

// Registers a handler of interface `Handler` through `Add` that runs `step`
// with the sink and the event's arguments.
template <class Handler, auto Add, class Step>
HRESULT add_handler(ICoreWebView2* webview, const WebViewEventSink& sink,
                    EventRegistrationToken* token, Step step) {
  auto handler = make_handler<Handler>([sink, step](ICoreWebView2*, auto* args) {
    step(sink, args);
    return S_OK;
  });
  return (webview->*Add)(handler.get(), token);
}

// An event whose arguments the sink's `Member` takes as they come.
template <class Handler, auto Add, auto Member>
HRESULT forward(ICoreWebView2* webview, const WebViewEventSink& sink,
                EventRegistrationToken* token) {
  return add_handler<Handler, Add>(webview, sink, token, [](const auto& to, auto* args) {
    if (args && to.*Member) (to.*Member)(args);
  });
}

// An event that the sink's `Member` only hears of.
template <class Handler, auto Add, auto Member>
HRESULT notify(ICoreWebView2* webview, const WebViewEventSink& sink,
               EventRegistrationToken* token) {
  return add_handler<Handler, Add>(webview, sink, token, [](const auto& to, auto*) {
    if (to.*Member) (to.*Member)();
  });
}

HRESULT add_process_failed(ICoreWebView2* webview, const WebViewEventSink& sink,
                           EventRegistrationToken* token) {
  return add_handler<ICoreWebView2ProcessFailedEventHandler, &ICoreWebView2::add_ProcessFailed>(
      webview, sink, token,
      [](const WebViewEventSink& to, ICoreWebView2ProcessFailedEventArgs* args) {
        COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
        if (args && to.process_failed && SUCCEEDED(args->get_ProcessFailedKind(&kind))) {
          to.process_failed(kind);
        }
      });
}

HRESULT add_new_window_refusal(ICoreWebView2* webview, const WebViewEventSink& sink,
                               EventRegistrationToken* token) {
  return add_handler<ICoreWebView2NewWindowRequestedEventHandler,
                     &ICoreWebView2::add_NewWindowRequested>(
      webview, sink, token,
      [](const WebViewEventSink&, ICoreWebView2NewWindowRequestedEventArgs* args) {
        // The program has one window: a link or script that asks for another
        // gets none (handled, with no new web view given).
        if (args) args->put_Handled(TRUE);
      });
}

using Sink = WebViewEventSink;

constexpr std::array<Registration, WebViewEvents::count> registrations = {{
    {"handling web requests", true,
     &forward<ICoreWebView2WebResourceRequestedEventHandler,
              &ICoreWebView2::add_WebResourceRequested, &Sink::resource_requested>,
     &ICoreWebView2::remove_WebResourceRequested},
    {"handling web messages", true,
     &forward<ICoreWebView2WebMessageReceivedEventHandler, &ICoreWebView2::add_WebMessageReceived,
              &Sink::web_message>,
     &ICoreWebView2::remove_WebMessageReceived},
    {"watching document loads", true,
     &notify<ICoreWebView2ContentLoadingEventHandler, &ICoreWebView2::add_ContentLoading,
             &Sink::content_loading>,
     &ICoreWebView2::remove_ContentLoading},
    {"watching the web view's processes", true, &add_process_failed,
     &ICoreWebView2::remove_ProcessFailed},
    {"refusing new windows", true, &add_new_window_refusal,
     &ICoreWebView2::remove_NewWindowRequested},
    // Without it a reloaded page only keeps the status it starts with: no
    // reason to refuse the start.
    {"following navigations", false,
     &notify<ICoreWebView2NavigationCompletedEventHandler, &ICoreWebView2::add_NavigationCompleted,
             &Sink::navigation_completed>,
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
