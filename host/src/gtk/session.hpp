#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <vector>

namespace murbo::gtk {

// How a run ends when the session goes away rather than the window.

// Calls `on_end` on the main loop for each SIGTERM, SIGHUP or SIGINT (what a
// logout, a shutdown, a closed terminal or Ctrl+C sends), whichever thread
// of the process it reaches: the run then ends as after a closed window,
// the engine's processes committing the page's storage before the host lets
// go of the game. The signals are caught, never blocked: a blocked mask
// would pass on to every process started from here (the engine's, the
// accessibility bus's), which then could not be ended by them. Create it
// first thing on the main thread, before any other thread or process.
class SessionEndWatch {
 public:
  explicit SessionEndWatch(std::function<void()> on_end);
  ~SessionEndWatch();
  SessionEndWatch(const SessionEndWatch&) = delete;
  SessionEndWatch& operator=(const SessionEndWatch&) = delete;

 private:
  static gboolean on_signal(gpointer self);
  std::vector<guint> sources_;
  std::function<void()> on_end_;
};

// A display connection that breaks (the X server went away) ends the process
// at once, as it must; this makes it write one line to standard error first.
// Call after the display is open. Does nothing on other windowing systems.
void report_lost_display();

}  // namespace murbo::gtk
