#pragma once

// The web view's fixed settings (core/window_definition.hpp) applied to a
// new controller and its web view.

#include "core/window_definition.hpp"
#include "win/webview2/webview2_api.hpp"

namespace murbo::win {

// Applies `wanted` to `webview` and `controller`: the settings object's
// switches, the default background and external drops. Interfaces that an
// older runtime lacks are skipped: it has no such thing to set. The failure
// of getting the settings object, else S_OK.
HRESULT apply_settings(ICoreWebView2* webview, ICoreWebView2Controller* controller,
                       const WebViewConfig& wanted);

}  // namespace murbo::win
