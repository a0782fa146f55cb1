#pragma once

// The bridge's side of the WebView2 glue: moves the bytes of a request to
// the endpoint, or of a web message, to the platform-free bridge host
// (bridge/host.hpp) as they came, and carries out what it decides: an
// answer, a request held by a deferral and later released, a message posted
// to the document.

#include <string>

#include "bridge/host.hpp"
#include "win/com_ptr.hpp"
#include "win/webview2/webview2_api.hpp"

namespace murbo::win {

class WebViewBridge final : public bridge::Adapter {
 public:
  // `windows` outlives the bridge.
  WebViewBridge(bridge::HostSettings settings, bridge::WindowOps& windows);
  ~WebViewBridge() override;
  WebViewBridge(const WebViewBridge&) = delete;
  WebViewBridge& operator=(const WebViewBridge&) = delete;

  // The web view that now serves the page (answers are made by its
  // environment); detach() when it goes: the held requests are let go of.
  void attach(ICoreWebView2Environment* environment, ICoreWebView2* webview);
  void detach();

  // The injected script for this web view, with the token; the caller
  // wipes it (bridge::wipe) once the runtime has taken it.
  std::wstring script() const;

  // A request to the bridge's endpoint at `url`.
  void on_request(ICoreWebView2WebResourceRequestedEventArgs* args,
                  ICoreWebView2WebResourceRequest* request, const std::string& url);
  // A message the document posted.
  void on_message(ICoreWebView2WebMessageReceivedEventArgs* message);
  // Every request gets an answer: `reply`, else a bare 500, else it is held.
  void answer(ICoreWebView2WebResourceRequestedEventArgs* args, const bridge::HttpReply& reply);
  // A request the glue could not answer itself: a bare 500, else held.
  void answer_failed(ICoreWebView2WebResourceRequestedEventArgs* args);
  // A new document is loading: the held requests end.
  void on_new_document() { host_.on_new_document(); }

  // bridge::Adapter
  bool send_reply(bridge::PendingRequest& request, const bridge::HttpReply& reply) override;
  bool hold(bridge::PendingRequest& request) override;
  bool release(bridge::PendingRequest& request) override;
  void post_message(const std::string& message) override;

 private:
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2> webview_;
  bridge::BridgeHost host_;
};

}  // namespace murbo::win
