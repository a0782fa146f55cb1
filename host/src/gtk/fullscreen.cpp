#include "gtk/fullscreen.hpp"

#include "gtk/window.hpp"

namespace murbo::gtk {

FullscreenGtk::FullscreenGtk(GtkWindow* window)
    : window_(window), maximized_(gtk_window_is_maximized(window) != FALSE) {
  state_handler_ =
      g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
}

FullscreenGtk::~FullscreenGtk() {
  if (state_handler_ != 0 && GTK_IS_WINDOW(window_)) {
    g_signal_handler_disconnect(window_, state_handler_);
  }
}

gboolean FullscreenGtk::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  static_cast<FullscreenGtk*>(self)->window_state_changed(event->new_window_state);
  return FALSE;
}

void FullscreenGtk::window_state_changed(GdkWindowState state) {
  const bool fullscreen = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  if (!fullscreen) maximized_ = (state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  if (awaiting_confirmation_) {
    if (fullscreen == tracker_.is_fullscreen()) {
      awaiting_confirmation_ = false;
      // Some window managers put a restored window elsewhere on leaving.
      if (!fullscreen) restore_placement();
    }
    return;
  }
  // Changed by other means (the window manager's own key, say): follow it,
  // so the next request acts on the real state.
  if (fullscreen != tracker_.is_fullscreen()) {
    if (fullscreen) restore_maximized_ = maximized_;
    tracker_.request(fullscreen);
    monitor_ = fullscreen ? current_monitor() : -1;
  }
}

int FullscreenGtk::current_monitor() const {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window_));
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  if (surface == nullptr || display == nullptr) return -1;
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(display, surface);
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    if (gdk_display_get_monitor(display, i) == monitor) return i;
  }
  return -1;
}

void FullscreenGtk::restore_placement() {
  if (!saved_ || restore_maximized_) return;
  gtk_window_move(window_, saved_->x, saved_->y);
  gtk_window_resize(window_, saved_->width, saved_->height);
}

void FullscreenGtk::set_fullscreen(bool value) {
  const int monitor = current_monitor();
  const bool was_fullscreen = tracker_.is_fullscreen();
  const auto action = tracker_.request(value, monitor == monitor_);
  switch (action) {
    case FullscreenAction::none:
      return;
    case FullscreenAction::enter:
      if (!was_fullscreen) {
        restore_maximized_ = maximized_;
        saved_.reset();
        if (!maximized_) {
          Placement placement{};
          gtk_window_get_position(window_, &placement.x, &placement.y);
          gtk_window_get_size(window_, &placement.width, &placement.height);
          saved_ = placement;
        }
      }
      monitor_ = monitor;
      apply_size_limits(window_, true);
      if (monitor >= 0) {
        gtk_window_fullscreen_on_monitor(window_, gtk_window_get_screen(window_), monitor);
      } else {
        gtk_window_fullscreen(window_);
      }
      break;
    case FullscreenAction::leave:
      monitor_ = -1;
      gtk_window_unfullscreen(window_);
      apply_size_limits(window_, restore_maximized_);
      // Most window managers keep the maximized flag through full screen;
      // asking again covers those that drop it.
      if (restore_maximized_) gtk_window_maximize(window_);
      restore_placement();
      break;
  }
  // Moving between monitors keeps the state, so no report confirms it.
  awaiting_confirmation_ = was_fullscreen != value;
}

}  // namespace murbo::gtk
