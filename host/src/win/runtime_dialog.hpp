#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "identity_values.h"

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

// A DLL we ship beside the program that could not be loaded from there (the
// program copied out of its folder alone): said the way the system says it
// of a missing DLL, naming the file and the folder it belongs in.
inline constexpr std::wstring_view missing_dll_title = L"" MURBO_PRODUCT_NAME " - System Error";

// `error` is the load's Win32 error: ERROR_MOD_NOT_FOUND says "was not
// found" and where the file belongs; anything else means the file is there
// but unusable (empty, damaged, another architecture): "could not be
// loaded" with the system's reason, and that the file in the folder is not
// the right one.
std::wstring missing_dll_text(std::wstring_view dll, std::wstring_view folder, DWORD error);

// The modal message box with that text, the error icon and OK. Returns once
// it is closed.
void show_missing_dll_dialog(std::wstring_view dll, DWORD error);

}  // namespace murbo::win
