#include "win/startup_notice.hpp"

#include <windows.h>

#include "win/text.hpp"

namespace murbo::win {

void show_startup_notice(const StartupNotice& notice) {
  const std::wstring title = utf8_to_wide(notice.title);
  const std::wstring text = utf8_to_wide(notice.text);
  // No window of ours exists yet: in front, so a start from the menu shows it.
  ::MessageBoxW(nullptr, text.c_str(), title.c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace murbo::win
