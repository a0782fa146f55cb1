#include "gtk/icon.hpp"

#include <algorithm>

namespace murbo::gtk {

std::vector<int> desktop_icon_sizes(int scale) {
  scale = std::max(scale, 1);
  std::vector<int> sizes;
  for (int size : {16, 32, 48, 64, 128}) sizes.push_back(size * scale);
  return sizes;
}

std::vector<GObjectPtr<GdkPixbuf>> icon_images(std::span<const std::uint8_t> encoded,
                                               std::span<const int> sizes) {
  std::vector<GObjectPtr<GdkPixbuf>> images;
  if (encoded.empty()) return images;
  auto loader = adopt(gdk_pixbuf_loader_new());
  // A truncated file still gives a pixbuf, its missing rows blank; only one
  // whose every row arrived counts as read.
  int rows_read = 0;
  g_signal_connect(loader.get(), "area-updated",
                   G_CALLBACK(+[](GdkPixbufLoader*, int, int y, int, int height, gpointer data) {
                     auto& rows = *static_cast<int*>(data);
                     rows = std::max(rows, y + height);
                   }),
                   &rows_read);
  Error error;
  const bool written =
      gdk_pixbuf_loader_write(loader.get(), encoded.data(), encoded.size(), error.out()) != FALSE;
  // close() must run even after a failed write, or the loader complains when freed.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), error ? nullptr : error.out()) != FALSE;
  if (!written || !closed || error) return images;
  auto* full = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (full == nullptr || rows_read < gdk_pixbuf_get_height(full)) return images;
  for (int size : sizes) {
    if (size < 1) continue;
    auto* scaled = gdk_pixbuf_scale_simple(full, size, size, GDK_INTERP_BILINEAR);
    if (scaled != nullptr) images.push_back(adopt(scaled));
  }
  return images;
}

namespace {

struct IconWork {
  const AssetStore* assets;
  std::vector<int> sizes;
  std::vector<GObjectPtr<GdkPixbuf>> images;
};

void decode_icon(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto& work = *static_cast<IconWork*>(data);
  if (const auto encoded = work.assets->lookup("/icon.png")) {
    work.images = icon_images(*encoded, work.sizes);
  }
  g_task_return_boolean(task, TRUE);
}

void apply_icon(GObject* window, GAsyncResult* result, gpointer) {
  const auto& work = *static_cast<IconWork*>(g_task_get_task_data(G_TASK(result)));
  if (work.images.empty()) return;
  GList* list = nullptr;
  for (const auto& image : work.images) list = g_list_append(list, image.get());
  gtk_window_set_icon_list(GTK_WINDOW(window), list);  // takes its own references
  g_list_free(list);
}

}  // namespace

void load_window_icon(GtkWindow* window, const AssetStore& assets, const std::string& icon_name) {
  auto* theme = gtk_icon_theme_get_for_screen(gtk_window_get_screen(window));
  if (!icon_name.empty() && theme != nullptr &&
      gtk_icon_theme_has_icon(theme, icon_name.c_str()) != FALSE) {
    gtk_window_set_icon_name(window, icon_name.c_str());
    return;
  }
  auto* work = new IconWork{
      &assets, desktop_icon_sizes(gtk_widget_get_scale_factor(GTK_WIDGET(window))), {}};
  auto task = adopt(g_task_new(window, nullptr, apply_icon, nullptr));
  g_task_set_task_data(task.get(), work,
                       [](gpointer data) { delete static_cast<IconWork*>(data); });
  g_task_run_in_thread(task.get(), decode_icon);
}

}  // namespace murbo::gtk
