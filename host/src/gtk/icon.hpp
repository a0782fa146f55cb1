#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/asset_store.hpp"
#include "gtk/gobject_ptr.hpp"

namespace murbo::gtk {

// The square sizes the desktop asks a window icon in (title bar, task
// switcher, dock), in device pixels for a monitor scale factor `scale`.
std::vector<int> desktop_icon_sizes(int scale);

// The picture `encoded` (any format GdkPixbuf reads) scaled to each size,
// alpha kept. Empty when the bytes are not a readable picture.
std::vector<GObjectPtr<GdkPixbuf>> icon_images(std::span<const std::uint8_t> encoded,
                                               std::span<const int> sizes);

// Gives `window` its icon. When the icon theme has `icon_name` (the package
// installs it in hicolor, with pictures drawn for the small sizes), the
// window names it, so the desktop takes each size from the theme. Otherwise
// it gets the store's "/icon.png" scaled to the desktop's icon sizes. That
// picture is decoded on a worker thread, so the first frame and the page's
// requests never wait for it; the icon is set on the main thread once
// ready. A missing or unreadable picture is dropped silently: the window
// keeps the desktop's default icon. `assets` must outlive the decoding (it
// is static).
void load_window_icon(GtkWindow* window, const AssetStore& assets, const std::string& icon_name);

}  // namespace murbo::gtk
