#include "gtk/startup_notice.hpp"

#include <gtk/gtk.h>
#include <unistd.h>

#include <csignal>

#include "platform.hpp"

namespace murbo::gtk {
namespace {

// The failure line is written before the dialog: should GTK abort while it
// opens (too little address space for even that), the start still ends as
// a failed one, with its line said.
void end_as_failed_start(int) { _exit(exit_startup_failure); }

class AbortEndsTheStart {
 public:
  AbortEndsTheStart() {
    struct sigaction action {};
    action.sa_handler = end_as_failed_start;
    sigemptyset(&action.sa_mask);
    sigaction(SIGABRT, &action, &abort_);
    sigaction(SIGTRAP, &action, &trap_);
  }
  ~AbortEndsTheStart() {
    sigaction(SIGABRT, &abort_, nullptr);
    sigaction(SIGTRAP, &trap_, nullptr);
  }
  AbortEndsTheStart(const AbortEndsTheStart&) = delete;
  AbortEndsTheStart& operator=(const AbortEndsTheStart&) = delete;

 private:
  struct sigaction abort_ {};
  struct sigaction trap_ {};
};

}  // namespace

void show_startup_notice(const StartupNotice& notice) {
  const AbortEndsTheStart guard;
  // gtk_init_check on a display that is already open does nothing more.
  if (!gtk_init_check(nullptr, nullptr)) return;
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                             GTK_BUTTONS_OK, "%s", notice.text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), notice.title.c_str());
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  // Lets the window manager see it go before the process ends.
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

}  // namespace murbo::gtk
