#pragma once

#include <windows.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "win/text.hpp"

namespace murbo::win {

// "<what> failed: <system text> (0x...)" for a Win32 error or an HRESULT.
// The system text's placeholders ("%1") take `inserts` (the file's name, say),
// "it" where none is given.
std::string describe_win32_error(std::string_view what, DWORD code,
                                 const std::vector<std::string>& inserts = {});
std::string describe_hresult(std::string_view what, HRESULT result);

// A start-up failure that carries its description.
inline std::runtime_error win32_failure(std::string_view what, DWORD code = ::GetLastError()) {
  return std::runtime_error(describe_win32_error(what, code));
}

}  // namespace murbo::win
