/* The floor for the start-up benchmark: the least a WebKitGTK program does
 * to show a page from a custom scheme. One window, one web view, an empty
 * document, or with a folder argument that folder's index.html and what it
 * loads, read from disk as they are (no policy, no compression); prints
 * "load <Unix ms>" when the load has finished, then runs until closed or
 * killed. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <webkit2/webkit2.h>

static const char* type_of(const char* path) {
  if (g_str_has_suffix(path, ".css")) return "text/css";
  if (g_str_has_suffix(path, ".js")) return "text/javascript";
  if (g_str_has_suffix(path, ".png")) return "image/png";
  return "text/html";
}

static void answer(WebKitURISchemeRequest* request, gpointer user_data) {
  const char* folder = user_data;
  if (folder == NULL) {
    static const char page[] = "<!DOCTYPE html><title>floor</title>";
    GInputStream* stream = g_memory_input_stream_new_from_data(page, sizeof page - 1, NULL);
    webkit_uri_scheme_request_finish(request, stream, sizeof page - 1, "text/html");
    g_object_unref(stream);
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  gchar* file = g_build_filename(folder, path, NULL);
  gchar* data = NULL;
  gsize length = 0;
  if (!g_file_get_contents(file, &data, &length, NULL)) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no %s", path);
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
  } else {
    GInputStream* stream = g_memory_input_stream_new_from_data(data, (gssize)length, g_free);
    webkit_uri_scheme_request_finish(request, stream, (gint64)length, type_of(path));
    g_object_unref(stream);
  }
  g_free(file);
}

static void on_load(WebKitWebView* view, WebKitLoadEvent event, gpointer user_data) {
  (void)view;
  (void)user_data;
  if (event != WEBKIT_LOAD_FINISHED) return;
  printf("load %lld\n", (long long)(g_get_real_time() / 1000));
  fflush(stdout);
}

int main(int argc, char** argv) {
  if (!gtk_init_check(NULL, NULL)) {
    fputs("floor: no display\n", stderr);
    return 101;
  }
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "floor", answer, argc > 1 ? argv[1] : NULL, NULL);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "floor");
  gtk_window_set_default_size(GTK_WINDOW(window), 1440, 950);
  gtk_window_maximize(GTK_WINDOW(window));
  GtkWidget* view = webkit_web_view_new_with_context(context);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "floor://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
