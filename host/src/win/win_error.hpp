#pragma once

#include <windows.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace murbo::win {

// UTF-8 <-> UTF-16 for the wide Win32 calls. Invalid input turns into
// replacement characters rather than failing.
std::wstring utf8_to_wide(std::string_view utf8);
std::string wide_to_utf8(std::wstring_view utf16);

// "<what> failed: <system text> (0x...)" for a Win32 error or an HRESULT.
std::string describe_win32_error(std::string_view what, DWORD code);
std::string describe_hresult(std::string_view what, HRESULT result);

// A start-up failure that carries its description.
inline std::runtime_error win32_failure(std::string_view what, DWORD code = ::GetLastError()) {
  return std::runtime_error(describe_win32_error(what, code));
}

}  // namespace murbo::win
