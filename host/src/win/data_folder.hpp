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

// The folder the web view will really keep its data in, by the loader's
// documented overrides: the UserDataFolder policy (machine, then user; the
// value named after this executable, then "*"), then the
// WEBVIEW2_USER_DATA_FOLDER environment variable, otherwise `named`; for a
// high-integrity process the machine's policy only, as the loader does.
std::wstring effective_data_folder(const std::wstring& named);

// Creates `folder` (and its parents) if missing, then writes a small file
// (`bytes` long) into it, flushes it to the disk and removes it. Throws std::runtime_error
// naming the folder and the reason when any step fails (no room, read-only,
// not a folder). Run before the web view opens its storage: an engine that
// finds no room may lose the saved game. Touches nothing else in the folder.
void check_data_folder_writable(const std::wstring& folder, std::size_t bytes = write_check_size);

}  // namespace murbo::win
