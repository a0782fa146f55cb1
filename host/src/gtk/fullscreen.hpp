#pragma once

#include <gtk/gtk.h>

#include <optional>

#include "core/fullscreen_state.hpp"

namespace murbo::gtk {

// Borderless full screen of one window on the monitor it is on, and back to
// the state it had before: a window that was maximized comes back maximized.
// The recorded state changes at once, so a query right after a change sees
// it, before the window manager has acted. Lives as long as the window.
class FullscreenGtk {
 public:
  explicit FullscreenGtk(GtkWindow* window);
  ~FullscreenGtk();
  FullscreenGtk(const FullscreenGtk&) = delete;
  FullscreenGtk& operator=(const FullscreenGtk&) = delete;

  bool is_fullscreen() const { return tracker_.is_fullscreen(); }
  // Repeated requests change nothing, except entering again after the
  // window has moved to another monitor.
  void set_fullscreen(bool value);

 private:
  static gboolean on_window_state(GtkWidget* widget, GdkEventWindowState* event, gpointer self);
  void window_state_changed(GdkWindowState state);
  int current_monitor() const;
  void restore_placement();

  // Position and size of a window that was neither maximized nor full screen.
  struct Placement {
    int x, y, width, height;
  };

  GtkWindow* window_;
  gulong state_handler_ = 0;
  FullscreenTracker tracker_;
  // Until the window manager reports the state we asked for, its reports are
  // of earlier steps and must not overwrite the recorded state.
  bool awaiting_confirmation_ = false;
  bool maximized_ = false;          // last known, outside full screen
  bool restore_maximized_ = false;  // what leaving full screen returns to
  int monitor_ = -1;                // where full screen was entered
  std::optional<Placement> saved_;  // of a restored window, to go back to
};

}  // namespace murbo::gtk
