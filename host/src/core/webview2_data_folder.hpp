#pragma once

#include <optional>
#include <string>

namespace murbo {

// What decides where the WebView2 loader keeps the web view's data: the
// host names a folder, and the loader replaces it by its own overrides.
// Values as read (policy values with their environment strings expanded);
// an absent or empty one does not count.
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
  // The folder the host passes to the loader.
  std::wstring named;
  // The executable's folder: a relative override is taken from there.
  std::wstring program_folder;
  // The process runs with a high-integrity token (elevated, and every
  // process under wine): the loader then reads the machine's policy only.
  bool high_integrity = false;
};

// The folder the engine will really use: the machine's policy before the
// user's, in each the program's own value before the one for all programs,
// then the environment variable, then the named folder. At high integrity
// only the machine's policy, then the named folder.
std::wstring choose_webview2_data_folder(const WebView2DataFolderSources& sources);

// Whether a Windows path is absolute: "C:\..." or "C:/...", or a UNC or
// device path ("\\server\share", "\\?\C:\..."). "\folder" and "C:folder"
// depend on the current drive or folder and count as relative.
bool is_absolute_windows_path(const std::wstring& path);

}  // namespace murbo
