#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace murbo::gtk {

// The running main window as the layers above the platform see it. Every
// pointer is owned by run_host and stays valid until the window is destroyed
// (the end of the run); none of them is null.
//
// run_host creates, in this order: the window (shown and painted once, so
// the operator sees it at once), the web context with the asset scheme
// registered, the user content manager and the web view; then, before the
// first load, it hands them to install_bridge (gtk/bridge.hpp) together with
// the token it drew before creating any of them. The bridge registers its
// scheme on web_context, adds its injected script and message channel to
// content_manager, and ties full screen to window.
struct HostWindow {
  GtkWindow* window = nullptr;
  WebKitWebView* web_view = nullptr;
  WebKitWebContext* web_context = nullptr;
  WebKitUserContentManager* content_manager = nullptr;
};

}  // namespace murbo::gtk
