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

}  // namespace murbo
