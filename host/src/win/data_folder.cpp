#include "win/data_folder.hpp"

#include <windows.h>
// after windows.h, which they need
#include <knownfolders.h>
#include <shlobj.h>

#include "win/win_error.hpp"
#include "win/win_handles.hpp"

namespace murbo::win {

std::wstring webview_data_folder(std::string_view identifier) {
  wchar_t* raw = nullptr;
  const HRESULT result = ::SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &raw);
  const CoTaskMemText path(raw);  // freed on every path, also on failure
  if (FAILED(result) || !path) {
    throw std::runtime_error(describe_hresult("SHGetKnownFolderPath(LocalAppData)", result));
  }
  std::wstring folder(path.get());
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  folder += utf8_to_wide(identifier);
  return folder;
}

}  // namespace murbo::win
