#pragma once

#include <string>
#include <string_view>

namespace murbo::win {

// UTF-8 <-> UTF-16 for the wide Win32 and WebView2 calls. Invalid input
// turns into replacement characters rather than failing: every string here
// is data, not a key.
std::wstring utf8_to_wide(std::string_view utf8);
std::string wide_to_utf8(std::wstring_view utf16);

}  // namespace murbo::win
