#pragma once

#include <windows.h>

#include <stdexcept>
#include <string>
#include <string_view>

#include "win/text.hpp"

namespace murbo::win {

// "<what> failed: <system text> (0x...)" for a Win32 error or an HRESULT.
std::string describe_win32_error(std::string_view what, DWORD code);
std::string describe_hresult(std::string_view what, HRESULT result);

// A start-up failure that carries its description.
inline std::runtime_error win32_failure(std::string_view what, DWORD code = ::GetLastError()) {
  return std::runtime_error(describe_win32_error(what, code));
}

}  // namespace murbo::win
