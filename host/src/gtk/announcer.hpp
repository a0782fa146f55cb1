#pragma once

#include <gtk/gtk.h>

#include <string>

#include "gtk/host_window.hpp"

namespace murbo::gtk {

// Says the page's calls through the desktop's screen reader. Screen readers
// present a web page's live region only when the page has the focus, which
// this page never keeps; they do present a notification. So the web view
// sits in an overlay with one label that is never shown, whose accessible
// role is a notification: for each text the page's observer posts (see
// bridge/announcement.hpp), the label takes it as its accessible name and
// tells that it shows. With no assistive technology listening, that is two
// property changes nobody reads.
class Announcer {
 public:
  // Puts the overlay with its label into `window`, which owns both.
  explicit Announcer(GtkWindow* window);

  // Where the web view goes.
  GtkContainer* holder() const { return GTK_CONTAINER(overlay_); }

  // Before the first load: the observer and its channel, which takes texts
  // from documents of `page_origin` only. Throws std::runtime_error when the
  // channel cannot be registered.
  void attach(const HostWindow& host, std::string page_origin);

 private:
  GtkWidget* overlay_;
  GtkWidget* label_;
};

}  // namespace murbo::gtk
