#pragma once

#include <gtk/gtk.h>
#include <signal.h>

#include <functional>
#include <vector>

namespace murbo::gtk {

// How a run ends when the session goes away rather than the window.

// SIGTERM, SIGHUP and SIGINT: what a logout, a shutdown, a closed terminal or
// Ctrl+C sends, often to every process of the program at once.
sigset_t session_end_signals();

// Blocks `signals` in the calling thread. Call it first thing on the main
// thread, before any other thread or process exists: threads and the web
// view's helper processes inherit the mask, so none of them dies of these
// signals half-way through committing the page's storage. The host alone
// takes them, through SessionEndWatch, and ends the run the normal way; the
// helpers then commit and exit on their own, as they do after a closed window.
void block_signals(const sigset_t& signals);

// Calls `on_end` on the main loop for each session-end signal that arrives,
// whichever thread it reaches: one left pending because every thread blocks
// it, or one taken by a thread that a library started before main (the
// script engine has one) and that so does not block it. Throws
// std::runtime_error when the watch cannot be set up.
class SessionEndWatch {
 public:
  explicit SessionEndWatch(std::function<void()> on_end);
  ~SessionEndWatch();
  SessionEndWatch(const SessionEndWatch&) = delete;
  SessionEndWatch& operator=(const SessionEndWatch&) = delete;

 private:
  static gboolean on_pending(gint fd, GIOCondition, gpointer self);
  static gboolean on_delivered(gpointer self);
  int fd_ = -1;
  std::vector<guint> sources_;
  std::function<void()> on_end_;
};

// A display connection that breaks (the X server went away) ends the process
// at once, as it must; this makes it write one line to standard error first.
// Call after the display is open. Does nothing on other windowing systems.
void report_lost_display();

}  // namespace murbo::gtk
