// Shows the missing-runtime dialog as the application does and, from a
// second thread, reads it back: one line per control of the dialog,
//   control <class> <text>      ("[icon]" for a static showing an icon)
// then "closed" once the dialog returned. The reader closes it with WM_CLOSE.
#include <windows.h>

#include <cstdio>
#include <string>
#include <thread>

#include "win/runtime_dialog.hpp"
#include "win/win_error.hpp"

namespace {

std::string text_of(HWND window) {
  wchar_t buffer[1024] = {};
  ::GetWindowTextW(window, buffer, 1024);
  std::wstring text(buffer);
  // One control per line: write line breaks as \n.
  std::wstring escaped;
  for (wchar_t c : text) {
    if (c == L'\n') {
      escaped += L"\\n";
    } else if (c != L'\r') {
      escaped += c;
    }
  }
  return murbo::win::wide_to_utf8(escaped);
}

BOOL CALLBACK print_control(HWND control, LPARAM) {
  if (!::IsWindowVisible(control)) return TRUE;
  wchar_t name[128] = {};
  ::GetClassNameW(control, name, 128);
  // A static that shows an icon has no text; say which it is.
  const bool icon = ::SendMessageW(control, STM_GETICON, 0, 0) != 0;
  std::printf("control %s %s\n", murbo::win::wide_to_utf8(name).c_str(),
              icon ? "[icon]" : text_of(control).c_str());
  return TRUE;
}

BOOL CALLBACK find_own_dialog(HWND window, LPARAM found) {
  DWORD process = 0;
  ::GetWindowThreadProcessId(window, &process);
  wchar_t title[32] = {};
  ::GetWindowTextW(window, title, 32);
  if (process == ::GetCurrentProcessId() && std::wstring(title) == L"Error" &&
      ::IsWindowVisible(window)) {
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

int main() {
  std::thread reader([] {
    HWND dialog = nullptr;
    for (int i = 0; i < 600 && !dialog; ++i) {
      ::Sleep(50);
      ::EnumWindows(&find_own_dialog, reinterpret_cast<LPARAM>(&dialog));
    }
    if (!dialog) {
      std::printf("no dialog\n");
      std::fflush(stdout);
      std::_Exit(1);
    }
    ::Sleep(300);  // let it finish laying out its controls
    ::EnumChildWindows(dialog, &print_control, 0);
    std::fflush(stdout);
    ::PostMessageW(dialog, WM_CLOSE, 0, 0);
  });
  murbo::win::show_missing_runtime_dialog();
  reader.join();
  std::printf("closed\n");
  return 0;
}
