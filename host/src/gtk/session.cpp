#include "gtk/session.hpp"

#include <glib-unix.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <utility>

#ifdef GDK_WINDOWING_X11
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#endif

namespace murbo::gtk {

SessionEndWatch::SessionEndWatch(std::function<void()> on_end) : on_end_(std::move(on_end)) {
  // GLib's handler only notes the signal; the main loop runs on_end.
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    sources_.push_back(g_unix_signal_add(signal, on_signal, this));
  }
}

SessionEndWatch::~SessionEndWatch() {
  for (const guint source : sources_) g_source_remove(source);
}

gboolean SessionEndWatch::on_signal(gpointer self) {
  static_cast<SessionEndWatch*>(self)->on_end_();
  return G_SOURCE_CONTINUE;
}

#ifdef GDK_WINDOWING_X11
namespace {

int on_display_lost(Display* display) {
  // Nothing of the window can be used any more, so the run ends here. The web
  // view's helpers see the host go and commit the page's storage themselves.
  const char* name = display != nullptr ? XDisplayString(display) : nullptr;
  std::fprintf(stderr, "MURBO BINGO: lost the connection to the display %s; exiting\n",
               name != nullptr && *name != '\0' ? name : "(unknown)");
  std::fflush(stderr);
  _exit(1);
}

}  // namespace
#endif

void report_lost_display() {
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_DISPLAY(gdk_display_get_default())) XSetIOErrorHandler(on_display_lost);
#endif
}

}  // namespace murbo::gtk
