#pragma once

#include <webkit2/webkit2.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "gtk/gobject_ptr.hpp"

namespace murbo::gtk {

// The user data directory as the XDG rules define it: $XDG_DATA_HOME when it
// is an absolute path, otherwise `home`/.local/share. A relative or empty
// value is ignored, so the saved game never depends on the current folder.
// `xdg_data_home` may be null (unset).
std::string user_data_home(const char* xdg_data_home, std::string_view home);

// The web view's per-user data folder: the user data directory joined with
// the identifier.
std::string data_folder_path(std::string_view identifier);

// Creates the folder (and its parents) if missing. Throws std::runtime_error
// naming the folder and the reason when it cannot be created or is not a
// folder: without it the saved game would silently be lost at exit.
void ensure_data_folder(const std::string& path);

// What the write check writes: about what the web view needs to open its
// storage (a database journal and its index), so a disk with room for the
// check has room for the storage too.
inline constexpr std::size_t write_check_bytes = std::size_t{256} * 1024;

// Writes a small file into `path`, flushes it to the disk and removes it.
// Throws std::runtime_error naming the folder and the reason when any step
// fails (no room, read-only, not permitted). Run before the web view opens its
// storage: an engine that finds no room deletes the saved game's database.
// Touches nothing else in the folder.
void check_data_folder_writable(const std::string& path);

// A web context whose whole profile (local storage, caches) lives in `folder`.
GObjectPtr<WebKitWebContext> create_web_context(const std::string& folder);

}  // namespace murbo::gtk
