#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/write_check.hpp"

namespace murbo::win {

// The web view's user-data folder: the current user's Local AppData known
// folder joined with the application identifier. Throws std::runtime_error
// when the known folder cannot be resolved.
std::wstring webview_data_folder(std::string_view identifier);

// The folder the web view will really keep its data in
// (core/webview2_data_folder.hpp): the loader's own overrides (the
// UserDataFolder policy's value named after this executable, machine then
// user, then WEBVIEW2_USER_DATA_FOLDER), else the policy's "*" value,
// machine then user, else `named`; for a high-integrity process the
// machine's policy only, as the loader does. The host names this folder to
// the loader, so that where the loader overrides nothing the runtime gets
// it as it is.
std::wstring effective_data_folder(const std::wstring& named);

// Creates `folder` (and its parents) if missing, then writes a small file
// (`bytes` long) into it, flushes it to the disk and removes it. Throws StartupRefusal
// naming the folder and the reason when any step fails (no room, read-only,
// not a folder). Run before the web view opens its storage: an engine that
// finds no room may lose the saved game. Touches nothing else in the folder.
void check_data_folder_writable(const std::wstring& folder, std::size_t bytes = write_check_size);

}  // namespace murbo::win
