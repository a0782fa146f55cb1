#include "gtk/session.hpp"

#include <glib-unix.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#ifdef GDK_WINDOWING_X11
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#endif

namespace murbo::gtk {

sigset_t session_end_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  sigaddset(&signals, SIGINT);
  return signals;
}

void block_signals(const sigset_t& signals) {
  if (const int error = pthread_sigmask(SIG_BLOCK, &signals, nullptr); error != 0) {
    throw std::runtime_error(std::string("cannot block the session-end signals: ") +
                             std::strerror(error));
  }
}

SessionEndWatch::SessionEndWatch(std::function<void()> on_end) : on_end_(std::move(on_end)) {
  const sigset_t signals = session_end_signals();
  fd_ = signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC);
  if (fd_ < 0) {
    throw std::runtime_error(std::string("cannot watch the session-end signals: ") +
                             std::strerror(errno));
  }
  sources_.push_back(g_unix_fd_add(fd_, G_IO_IN, on_pending, this));
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    sources_.push_back(g_unix_signal_add(signal, on_delivered, this));
  }
}

SessionEndWatch::~SessionEndWatch() {
  for (const guint source : sources_) g_source_remove(source);
  if (fd_ >= 0) ::close(fd_);
}

gboolean SessionEndWatch::on_pending(gint fd, GIOCondition, gpointer self) {
  signalfd_siginfo info{};
  bool arrived = false;
  while (::read(fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) arrived = true;
  if (arrived) static_cast<SessionEndWatch*>(self)->on_end_();
  return G_SOURCE_CONTINUE;
}

gboolean SessionEndWatch::on_delivered(gpointer self) {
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
