#pragma once

#include <windows.h>

#include <string>

namespace murbo::win {

// A folder of this test process's own under the temporary folder, made if
// missing: "murbo-<what>-<name>-<process id>".
inline std::wstring fresh_test_folder(const std::wstring& what, const std::wstring& name) {
  wchar_t temp[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, temp);
  std::wstring folder = std::wstring(temp) + L"murbo-" + what + L"-" + name + L"-" +
                        std::to_wstring(::GetCurrentProcessId());
  ::CreateDirectoryW(folder.c_str(), nullptr);
  return folder;
}

}  // namespace murbo::win
