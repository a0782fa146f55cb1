#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/startup_refusal.hpp"

namespace murbo {

// The web view's per-user data folder by the XDG base directory rules, the
// Linux host's (the Windows host's are core/webview2_data_folder.hpp), and
// which folders cannot hold the saved game. Platform-free, so it is tested
// everywhere: the caller reads the environment and the user database and
// applies the answer.

// What the user's session says, each value as read; nullopt when unset.
struct XdgDataFolderSources {
  std::optional<std::string_view> xdg_data_home;  // $XDG_DATA_HOME
  std::optional<std::string_view> home;           // $HOME
  std::optional<std::string_view> account_home;   // the home folder of the user database
};

// The folder, or why there is none (`path` empty, `refusal` a sentence for
// the start-up failure line).
struct DataFolderChoice {
  std::string path;
  std::string refusal;
  StartupCheck refused_by = StartupCheck::no_home_folder;  // with a refusal
};

// The web view keeps the saved game in SQLite databases inside the folder.
// SQLite opens no file whose path is longer than 512 bytes, and a database it
// cannot open is never reported: the page's writes go nowhere. The local
// storage journal, "/localstorage/<origin>.localstorage-journal", sits 52
// bytes below the folder (a folder of 461 bytes already loses every save);
// the engine's per-origin layout, "/storage/<hash>/<hash>/LocalStorage/…",
// goes some 140 bytes deep. The limit leaves room for that.
inline constexpr std::size_t max_data_folder_bytes = 360;

// The user data directory by the XDG rules: $XDG_DATA_HOME when absolute
// (a relative value is ignored), otherwise the home folder's .local/share.
// The home folder is $HOME when absolute, otherwise the user database's:
// an empty or relative $HOME would put the game under whatever folder the
// program was started from. Then `identifier` below it. Refused when no
// absolute home folder is known, or when the result is too long for the
// web view's storage.
DataFolderChoice choose_xdg_data_folder(const XdgDataFolderSources& sources,
                                        std::string_view identifier);

}  // namespace murbo
