#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace murbo {

// The WebKit engine keeps an origin's local storage in an SQLite database
// under its data folder's "localstorage" folder, one file per origin, and
// each value as the UTF-16 (little-endian) bytes of its text. These say
// what to look for there, so that the host can read a save back from the
// disk rather than from the engine's memory.

inline constexpr std::string_view local_storage_folder = "localstorage";

// The database's file name for `origin` ("murbo://localhost" gives
// "murbo_localhost_0.localstorage"; a port replaces the 0). Nothing for a
// text that is not scheme://host[:port].
std::optional<std::string> local_storage_file_name(std::string_view origin);

// `utf8` as the engine stores it: UTF-16LE bytes. Nothing for text that is
// not valid UTF-8.
std::optional<std::string> local_storage_value_bytes(std::string_view utf8);

}  // namespace murbo
