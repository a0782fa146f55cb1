#pragma once

// Sorting what the web view hands the host: a request of the page origin to
// the page's files, one of the bridge's origin to the bridge, and a message
// to the bridge's fallback channel or, as JSON, to the save notices.
// Whatever cannot be read or answered still gets a plain failure: left
// alone, a request would go on to the network.

#include <functional>
#include <string>

#include "core/app_context.hpp"
#include "win/webview2/bridge.hpp"
#include "win/webview2/web_address.hpp"
#include "win/webview2/webview2_api.hpp"

namespace murbo::win {

// A resource request of one of our two origins (the only ones filtered).
void sort_request(ICoreWebView2WebResourceRequestedEventArgs* args,
                  ICoreWebView2Environment* environment, WebViewBridge& bridge,
                  const AppContext& context, const WebOrigins& origins);

// A message the document posted: a string to the bridge, JSON to `on_json`
// (the save-status script's notices), when there is one.
void sort_message(ICoreWebView2WebMessageReceivedEventArgs* args, WebViewBridge& bridge,
                  const std::function<void(const std::string&)>& on_json);

}  // namespace murbo::win
