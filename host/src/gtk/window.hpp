#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "core/window_definition.hpp"

namespace murbo::gtk {

// Owns one reference to a top-level window and destroys it when released, so
// the pointer stays valid even after the user has closed the window.
struct WindowRelease {
  void operator()(GtkWindow* window) const {
    gtk_widget_destroy(GTK_WIDGET(window));
    g_object_unref(window);
  }
};
using WindowPtr = std::unique_ptr<GtkWindow, WindowRelease>;

// A top-level window with the definition's title, restored and minimum inner
// sizes (apply_size_limits), maximized state and background colour, not yet
// shown.
WindowPtr create_main_window(const WindowDefinition& definition);

// Sets the window's size limits for how it is placed. A restored window has
// the definition's (the minimum inner size); a maximized or full-screen one
// has none, so it fills exactly a work area or monitor smaller than that
// minimum (a Wayland compositor even closes a client whose maximized window
// is larger than the size it gave). The main window follows its state on its
// own; full screen calls this before it asks, so the window manager never
// sizes it with the limits on. For a window made by create_main_window;
// others are left alone.
void apply_size_limits(GtkWindow* window, bool fills_screen);

// The CSS that paints a widget's background in `colour`, e.g.
// "window { background-color: rgba(189,32,53,1); }".
std::string background_css(const Rgba& colour);

}  // namespace murbo::gtk
