#pragma once

#include <webkit2/webkit2.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/write_check.hpp"
#include "gtk/gobject_ptr.hpp"

namespace murbo::gtk {

// The current user's home folder in the user database, whatever $HOME says;
// nullopt when the database has no entry for the user.
std::optional<std::string> account_home_folder();

// The web view's per-user data folder (core/xdg_data_folder.hpp), from
// $XDG_DATA_HOME, $HOME and the user database. Throws StartupRefusal with
// the reason when no folder can hold the saved game.
std::string data_folder_path(std::string_view identifier);

// Creates the folder (and its parents) if missing, and takes from it any
// access of the group and others (a new one is 0700): the saved game is the
// user's alone. Throws StartupRefusal naming the folder and the reason
// when it cannot be created, is not a folder, or cannot be made private:
// without it the saved game would silently be lost at exit.
void ensure_data_folder(const std::string& path);

// Writes a small file (`bytes` long) into `path`, flushes it to the disk and
// removes it.
// Throws StartupRefusal naming the folder and the reason when any step
// fails (no room, read-only, not permitted). Run before the web view opens its
// storage: an engine that finds no room deletes the saved game's database.
// Touches nothing else in the folder.
void check_data_folder_writable(const std::string& path, std::size_t bytes = write_check_size);

// A web context whose whole profile (local storage, caches) lives in `folder`.
GObjectPtr<WebKitWebContext> create_web_context(const std::string& folder);

}  // namespace murbo::gtk
