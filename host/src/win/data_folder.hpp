#pragma once

#include <string>
#include <string_view>

namespace murbo::win {

// The web view's user-data folder: the current user's Local AppData known
// folder joined with the application identifier. Throws std::runtime_error
// when the known folder cannot be resolved.
std::wstring webview_data_folder(std::string_view identifier);

}  // namespace murbo::win
