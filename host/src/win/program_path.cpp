/*
 * Finds the executable's path by growing a buffer until the whole path fits, and cuts the folder
 * from it.
 */
#include "win/program_path.hpp"

#include <windows.h>

namespace murbo::win {

std::wstring program_path() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    // A truncated path returns the full buffer size, so only a smaller length proves it complete;
    // the buffer goes 260, 520, 1040 and so on.
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);  // truncated: try again with room
  }
}

std::wstring program_folder() {
  const std::wstring path = program_path();
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

}  // namespace murbo::win
