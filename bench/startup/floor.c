/* The floor for the start-up benchmark: the least a WebKitGTK program does
 * to show a page from a custom scheme. One window, one web view, an empty
 * document; prints "load <Unix ms>" when the load has finished, then runs
 * until closed or killed. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <webkit2/webkit2.h>

static void answer(WebKitURISchemeRequest *request, gpointer user_data) {
  (void)user_data;
  static const char page[] = "<!DOCTYPE html><title>floor</title>";
  GInputStream *stream = g_memory_input_stream_new_from_data(page, sizeof page - 1, NULL);
  webkit_uri_scheme_request_finish(request, stream, sizeof page - 1, "text/html");
  g_object_unref(stream);
}

static void on_load(WebKitWebView *view, WebKitLoadEvent event, gpointer user_data) {
  (void)view;
  (void)user_data;
  if (event != WEBKIT_LOAD_FINISHED) return;
  printf("load %lld\n", (long long)(g_get_real_time() / 1000));
  fflush(stdout);
}

int main(void) {
  if (!gtk_init_check(NULL, NULL)) {
    fputs("floor: no display\n", stderr);
    return 101;
  }
  WebKitWebContext *context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "floor", answer, NULL, NULL);
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "floor");
  gtk_window_set_default_size(GTK_WINDOW(window), 1440, 950);
  gtk_window_maximize(GTK_WINDOW(window));
  GtkWidget *view = webkit_web_view_new_with_context(context);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "floor://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
