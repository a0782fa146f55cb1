#pragma once

#include <optional>
#include <string>

namespace murbo {

// What decides where the WebView2 runtime keeps the web view's data: the
// host names a folder to the loader, and the loader replaces it by its own
// overrides. Values as read (policy values with their environment strings
// expanded); nullopt when absent.
struct WebView2DataFolderSources {
  // HKLM\Software\Policies\Microsoft\Edge\WebView2\UserDataFolder, the value
  // named after the executable ("murbo-bingo.exe") and the one named "*".
  std::optional<std::wstring> machine_policy_for_program;
  std::optional<std::wstring> machine_policy_for_all;
  // The same key under HKCU.
  std::optional<std::wstring> user_policy_for_program;
  std::optional<std::wstring> user_policy_for_all;
  // WEBVIEW2_USER_DATA_FOLDER.
  std::optional<std::wstring> environment;
  // The host's own folder: Local AppData joined with the identifier.
  std::wstring named;
  // The executable's folder (a relative override is taken from there) and
  // its file name.
  std::wstring program_folder;
  std::wstring program_name;
  // The process runs with a high-integrity token (elevated, and every
  // process under wine): the loader then reads the machine's policy only.
  bool high_integrity = false;
};

// The folder the runtime will really use, which the host checks, guards and
// names to the loader itself. Microsoft's loader (1.0.4314.35, seen under
// wine) replaces the named folder by the policy value for the program, an
// empty one included: it then names no folder, and the runtime takes its
// default, "<program folder>\<program name>.WebView2". It does not read
// the "*" value; the host does, and names that folder itself. In order:
//   1. what the loader puts in place of the named folder: the machine's
//      value for the program, then the user's, then the environment
//      variable (an empty variable counts as unset);
//   2. what the host names: the machine's "*" value, then the user's, then
//      `named`; an empty "*" value counts as unset.
// At high integrity the user's values and the variable are not read.
std::wstring choose_webview2_data_folder(const WebView2DataFolderSources& sources);

// Whether a Windows path is absolute: "C:\..." or "C:/...", or a UNC or
// device path ("\\server\share", "\\?\C:\..."). "\folder" and "C:folder"
// depend on the current drive or folder and count as relative.
bool is_absolute_windows_path(const std::wstring& path);

}  // namespace murbo
