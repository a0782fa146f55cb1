// A window to drag a file from, for the host tests: shows "drag source" at
// the top-left of the screen, offers the file named on the command line as a
// text/uri-list drag, and prints one line when a drag from it is over:
// "drop accepted", or "drop refused <GtkDragResult>".
#include <gtk/gtk.h>

#include <cstdio>

namespace {

void on_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer uri) {
  const gchar* uris[] = {static_cast<const gchar*>(uri), nullptr};
  gtk_selection_data_set_uris(data, const_cast<gchar**>(uris));
}

gboolean on_failed(GtkWidget*, GdkDragContext*, GtkDragResult result, gpointer failed) {
  *static_cast<bool*>(failed) = true;
  std::printf("drop refused %d\n", static_cast<int>(result));
  std::fflush(stdout);
  return TRUE;  // no snap-back animation
}

void on_end(GtkWidget*, GdkDragContext*, gpointer failed) {
  // drag-failed, when it comes, comes first.
  if (!*static_cast<bool*>(failed)) std::printf("drop accepted\n");
  *static_cast<bool*>(failed) = false;
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || !gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "usage: %s FILE (with a display)\n", argv[0]);
    return 2;
  }
  gchar* uri = g_filename_to_uri(argv[1], nullptr, nullptr);
  if (uri == nullptr) return 2;
  auto* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "drag source");
  gtk_window_set_default_size(GTK_WINDOW(window), 200, 200);
  gtk_window_move(GTK_WINDOW(window), 0, 0);
  auto* area = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), area);
  GtkTargetEntry target{const_cast<gchar*>("text/uri-list"), 0, 0};
  gtk_drag_source_set(area, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
  g_signal_connect(area, "drag-data-get", G_CALLBACK(on_data_get), uri);
  bool failed = false;
  g_signal_connect(area, "drag-failed", G_CALLBACK(on_failed), &failed);
  g_signal_connect(area, "drag-end", G_CALLBACK(on_end), &failed);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  g_free(uri);
  return 0;
}
