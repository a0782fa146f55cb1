#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "core/reload_backoff.hpp"
#include "core/window_definition.hpp"
#include "gtk/acceleration.hpp"

namespace murbo::gtk {

// True when `uri` is an address inside the page origin ("murbo://localhost"
// itself or anything under "murbo://localhost/"). Every other navigation,
// a dropped file's address among them, is refused.
bool is_page_address(std::string_view uri, std::string_view page_origin);

// Paces reloads after the web content process died (shared with Windows).
using ::murbo::ReloadBackoff;

// What the web view's handlers need for the whole run; owned by run_host and
// alive until the window is gone.
struct PageGuard {
  std::string page_origin;
  std::string start_url;
  ReloadBackoff backoff;
  guint pending_reload = 0;  // GLib source of a scheduled reload, 0 when none
  bool context_menu = true;  // the engine's menu (without the inspector), set by create_web_view
};

// Creates the web view with the page's settings (background, no developer
// tools or inspector entry, no zoom, no drop of files, audio without a user
// gesture, navigation kept inside the page origin, reload after a crashed
// content process) and puts it into `parent` (in the main window), which owns
// it. `compositing` off paints the page without GL (choose_compositing).
WebKitWebView* create_web_view(GtkContainer* parent, WebKitWebContext* web_context,
                               WebKitUserContentManager* content_manager,
                               const WindowDefinition& definition, Compositing compositing,
                               PageGuard& guard);

}  // namespace murbo::gtk
