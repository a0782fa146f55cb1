#include "gtk/window.hpp"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "gtk/gobject_ptr.hpp"

namespace murbo::gtk {

std::string background_css(const Rgba& colour) {
  char alpha[16];
  std::snprintf(alpha, sizeof alpha, "%.4g", colour.a / 255.0);
  return "window { background-color: rgba(" + std::to_string(colour.r) + "," +
         std::to_string(colour.g) + "," + std::to_string(colour.b) + "," + alpha + "); }";
}

namespace {

// The definition's size limits, kept with the window for apply_size_limits.
struct SizeLimits {
  GdkGeometry geometry{};
  GdkWindowHints hints{};
  std::optional<bool> lifted;  // as last applied
};
constexpr char size_limits_key[] = "murbo-size-limits";

gboolean on_window_state(GtkWidget* widget, GdkEventWindowState* event, gpointer) {
  // Whoever changed the state (the page, the user, the window manager).
  constexpr auto filling = GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN;
  apply_size_limits(GTK_WINDOW(widget), (event->new_window_state & filling) != 0);
  return FALSE;
}

}  // namespace

void apply_size_limits(GtkWindow* window, bool fills_screen) {
  auto* limits = static_cast<SizeLimits*>(g_object_get_data(G_OBJECT(window), size_limits_key));
  if (limits == nullptr || limits->lifted == fills_screen) return;
  limits->lifted = fills_screen;
  if (fills_screen) {
    // Nothing to keep the window from the size it is given, however small.
    gtk_window_set_geometry_hints(window, nullptr, nullptr, GdkWindowHints{});
  } else {
    auto geometry = limits->geometry;
    gtk_window_set_geometry_hints(window, nullptr, &geometry, limits->hints);
  }
}

WindowPtr create_main_window(const WindowDefinition& definition) {
  auto* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // Our own reference keeps the pointer valid after GTK destroys a closed window.
  WindowPtr window(GTK_WINDOW(g_object_ref_sink(widget)));

  gtk_window_set_title(window.get(), definition.title.c_str());
  gtk_window_set_default_size(window.get(), definition.inner_size.width,
                              definition.inner_size.height);
  GdkGeometry geometry{};
  geometry.min_width = definition.min_inner_size.width;
  geometry.min_height = definition.min_inner_size.height;
  auto hints = GDK_HINT_MIN_SIZE;
  if (definition.max_inner_size) {
    geometry.max_width = definition.max_inner_size->width;
    geometry.max_height = definition.max_inner_size->height;
    hints = static_cast<GdkWindowHints>(hints | GDK_HINT_MAX_SIZE);
  }
  // Owned by the window from here on.
  auto limits = std::make_unique<SizeLimits>(SizeLimits{geometry, hints, std::nullopt});
  g_object_set_data_full(G_OBJECT(window.get()), size_limits_key, limits.release(),
                         [](gpointer data) { delete static_cast<SizeLimits*>(data); });
  apply_size_limits(window.get(), definition.maximized || definition.fullscreen);
  g_signal_connect(window.get(), "window-state-event", G_CALLBACK(on_window_state), nullptr);
  gtk_window_set_resizable(window.get(), definition.resizable);
  gtk_window_set_decorated(window.get(), definition.decorations);
  gtk_window_set_deletable(window.get(), definition.closable);
  gtk_window_set_keep_above(window.get(), definition.always_on_top);
  gtk_window_set_keep_below(window.get(), definition.always_on_bottom);
  gtk_window_set_skip_taskbar_hint(window.get(), definition.skip_taskbar);
  gtk_window_set_accept_focus(window.get(), definition.focusable);
  gtk_window_set_focus_on_map(window.get(), definition.focus_at_creation);
  if (definition.maximized) gtk_window_maximize(window.get());
  if (definition.fullscreen) gtk_window_fullscreen(window.get());
  if (definition.visible_on_all_workspaces) gtk_window_stick(window.get());

  // The window itself is painted in the page's red, so the theme's grey never
  // shows between mapping and the web view's first frame.
  auto provider = adopt(gtk_css_provider_new());
  const auto css = background_css(definition.background);
  gtk_css_provider_load_from_data(provider.get(), css.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget),
                                 GTK_STYLE_PROVIDER(provider.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  return window;
}

}  // namespace murbo::gtk
