#pragma once

// The bridge's side of the WebView2 glue: the bytes of a request to the
// endpoint, or of a web message, handed to the platform-free transport as
// they came, and what it answers handed back. The web view (web_view.cpp)
// sends the answer or holds the request.

#include <optional>
#include <string>

#include "bridge/router.hpp"
#include "bridge/transport.hpp"
#include "win/webview2/webview2_api.hpp"

namespace murbo::win {

// A request to the bridge's endpoint at `url`, through the transport.
bridge::Outcome serve_bridge_request(const bridge::Transport& transport,
                                     ICoreWebView2WebResourceRequest* request,
                                     const std::string& url, bridge::WindowOps& windows);

// A message the document posted: the JSON for PostWebMessageAsJson, or none
// when it gets no answer (not text, a wrong token, no callback to run).
std::optional<std::wstring> answer_web_message(const bridge::Transport& transport,
                                               ICoreWebView2WebMessageReceivedEventArgs* message,
                                               bridge::WindowOps& windows);

}  // namespace murbo::win
