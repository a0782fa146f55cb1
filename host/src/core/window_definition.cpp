#include "core/window_definition.hpp"

#include "identity_values.h"

namespace murbo {

WindowDefinition main_window_definition() {
  WindowDefinition window;
  window.label = "main";
  window.title = MURBO_PRODUCT_NAME;
  window.page = "index.html";
  // Everything else keeps the values declared with the fields; the web view
  // gets its start arguments here because only WebView2 reads them.
  window.webview.engine_arguments =
      "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
      "--autoplay-policy=no-user-gesture-required";
  return window;
}

WebViewConfig web_view_config(const WindowDefinition& definition) {
  const WebViewSettings& webview = definition.webview;
  WebViewConfig config;
  config.javascript = definition.javascript;
  // Either flag turns them on: the window's and the web view's say the same.
  config.dev_tools = definition.dev_tools || webview.dev_tools;
  config.zoom = definition.zoom_hotkeys || webview.zoom_control;
  config.pinch_zoom = webview.pinch_zoom;
  config.swipe_navigation = webview.swipe_navigation;
  config.status_bar = webview.status_bar;
  config.default_context_menu = webview.default_context_menu;
  config.external_drop = webview.external_drop;
  config.background = webview.default_background;
  config.visible_after_creation = webview.visible_after_creation;
  config.focused_after_creation = webview.focused_after_creation;
  return config;
}

}  // namespace murbo
