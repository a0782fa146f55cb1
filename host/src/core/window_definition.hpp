#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace murbo {

struct Rgba {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 0;

  bool operator==(const Rgba&) const = default;
};

// Logical (device-independent) pixels of the inner (client) area.
struct LogicalSize {
  int width = 0;
  int height = 0;

  bool operator==(const LogicalSize&) const = default;
};

// Settings the shell applies to the web view when it attaches it.
struct WebViewSettings {
  bool status_bar = false;
  bool default_context_menu = true;
  bool zoom_control = false;  // keyboard and mouse-wheel zoom
  bool pinch_zoom = false;
  bool swipe_navigation = false;
  bool dev_tools = false;
  bool external_drop = false;  // off: a file dropped on the page leaves it as it is
  Rgba default_background{189, 32, 53, 255};
  // WebView2 only.
  std::string engine_arguments;
  bool visible_after_creation = true;
  bool focused_after_creation = true;
};

// The fixed settings of the one window. Nothing here is read at run time.
//
// Settings a platform has no counterpart for, and so leaves at what it does
// anyway (the values below are those). On that platform they stay only
// because the program's definition of its window lists them. The host takes
// no drops itself, whatever drag_drop_handler says.
//   both:    create_at_startup (the one window always is), centered (the
//            system places it), shadow, transparent (an opaque window),
//            content_protected, drag_drop_handler (see external_drop),
//            browser_extensions, incognito, autofill (the page has no
//            forms), secure_scheme (the page origin is a plain one)
//   Linux:   maximizable and minimizable (the window manager decides),
//            status_bar (WebKitGTK has none), pinch_zoom (kept off by the
//            same rule as zoom), engine_arguments
//   Windows: max_inner_size, resizable, maximizable, minimizable, closable,
//            decorations, focus_at_creation, focusable, always_on_top,
//            always_on_bottom, skip_taskbar, visible_on_all_workspaces (an
//            ordinary resizable top-level window, activated when shown)
// The web view's own settings both platforms read through one rule,
// web_view_config().
struct WindowDefinition {
  std::string label;
  std::string title;
  std::string page;  // relative to the page origin
  bool create_at_startup = true;
  LogicalSize inner_size{1440, 950};
  LogicalSize min_inner_size{800, 600};
  std::optional<LogicalSize> max_inner_size;  // none: no upper limit
  bool centered = false;                      // the system places the window
  bool maximized = true;
  bool fullscreen = false;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool shadow = true;
  bool transparent = false;
  bool visible = true;
  bool focus_at_creation = true;
  bool focusable = true;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool skip_taskbar = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  Rgba background{189, 32, 53, 255};
  bool drag_drop_handler = true;
  bool zoom_hotkeys = false;
  bool browser_extensions = false;
  bool incognito = false;
  bool javascript = true;
  bool autofill = true;
  bool dev_tools = false;
  bool secure_scheme = false;  // the page origin uses the plain scheme form
  WebViewSettings webview;
};

WindowDefinition main_window_definition();

// The web view's settings as both platforms apply them, each from the
// definition by one rule.
struct WebViewConfig {
  bool javascript = true;
  bool dev_tools = false;  // the window's or the web view's flag
  bool zoom = false;       // keyboard and wheel: zoom_hotkeys or webview.zoom_control
  bool pinch_zoom = false;
  bool swipe_navigation = false;
  bool status_bar = false;
  bool default_context_menu = true;
  bool external_drop = false;
  Rgba background;
  bool visible_after_creation = true;
  bool focused_after_creation = true;

  bool operator==(const WebViewConfig&) const = default;
};

WebViewConfig web_view_config(const WindowDefinition& definition);

}  // namespace murbo
