#pragma once

#include <string>
#include <string_view>

namespace murbo::win {

// Microsoft's WebView2 download page: the link's target and its text.
inline constexpr std::wstring_view webview2_download_page =
    L"https://developer.microsoft.com/en-us/microsoft-edge/webview2/";

inline constexpr std::wstring_view missing_runtime_title = L"Error";

// The dialog's three paragraphs, the link written as task-dialog markup.
std::wstring missing_runtime_text();

// The modal "Error" task dialog shown when no WebView2 runtime is available
// to this user: error icon, no main instruction, OK only, Escape closes it,
// the link opens in the default browser. Returns once it is closed.
void show_missing_runtime_dialog();

}  // namespace murbo::win
