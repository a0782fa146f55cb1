#pragma once

// Serving the page to WebView2: a request of the page origin answered from
// the embedded store through the platform-free asset handler, the address
// first rewritten to the handler's (web_address.hpp).

#include <string>

#include "core/app_context.hpp"
#include "win/webview2/web_address.hpp"
#include "win/webview2/webview2_api.hpp"

namespace murbo::win {

// Answers the page request `args` for `url`. False when the engine took no
// answer; the caller then still answers it (WebViewBridge::answer_failed).
bool serve_page(ICoreWebView2Environment* environment,
                ICoreWebView2WebResourceRequestedEventArgs* args, const std::string& url,
                const AppContext& context, const WebOrigins& origins);

}  // namespace murbo::win
