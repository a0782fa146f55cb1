#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace murbo::gtk {

// The running main window as the layers above the platform see it. Every
// pointer is owned by run_host and stays valid until the window is destroyed
// (the end of the run); none of them is null.
//
// This is the seam for the page bridge and full screen (gtk/bridge.*,
// gtk/fullscreen.*). run_host creates, in this order: the web context
// (with the asset scheme registered), the user content manager, the window
// and its web view; then, before the first load, it makes exactly one call
//     install_bridge(const HostWindow&, const AppContext&, bridge::BridgeToken)
// with the token it drew before creating any of them
// that the bridge declares in gtk/bridge.hpp and defines in
// gtk/bridge.cpp. There the bridge registers its scheme on web_context,
// adds its injected script to content_manager, and may tie whatever it keeps
// for the run to web_view (g_object_set_data_full).
struct HostWindow {
  GtkWindow* window = nullptr;
  WebKitWebView* web_view = nullptr;
  WebKitWebContext* web_context = nullptr;
  WebKitUserContentManager* content_manager = nullptr;
};

}  // namespace murbo::gtk
