#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "gtk/gobject_ptr.hpp"

namespace murbo::gtk {

// The web view's per-user data folder: the user data directory
// ($XDG_DATA_HOME, else ~/.local/share) joined with the identifier.
std::string data_folder_path(std::string_view identifier);

// Creates the folder (and its parents) if missing. Throws std::runtime_error
// naming the folder and the reason when it cannot be created or is not a
// folder: without it the saved game would silently be lost at exit.
void ensure_data_folder(const std::string& path);

// A web context whose whole profile (local storage, caches) lives in `folder`.
GObjectPtr<WebKitWebContext> create_web_context(const std::string& folder);

}  // namespace murbo::gtk
