// Shows the missing-runtime dialog as the application does (with the
// argument "dll": the message of a missing WebView2Loader.dll) and, from a
// second thread, reads it back: one line per control of the dialog,
//   control <class> <text>      ("[icon]" for a static showing an icon)
// then "closed" once the dialog returned. The reader closes it as a user
// would (a close, or OK); "not closed" if it stays.
#include <windows.h>
// after windows.h, which it needs
#include <commctrl.h>

#include <cstdio>
#include <string>
#include <thread>

#include "win/program_path.hpp"
#include "win/runtime_dialog.hpp"
#include "win/win_error.hpp"
#include "win/win_handles.hpp"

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

struct Search {
  std::wstring title;
  HWND found = nullptr;
};

BOOL CALLBACK find_own_dialog(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<Search*>(data);
  DWORD process = 0;
  ::GetWindowThreadProcessId(window, &process);
  wchar_t title[128] = {};
  ::GetWindowTextW(window, title, 128);
  if (process == ::GetCurrentProcessId() && search->title == title && ::IsWindowVisible(window)) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  const bool dll = argc > 1 && std::string(argv[1]) == "dll";
  Search search;
  search.title = dll ? murbo::win::missing_dll_title : murbo::win::missing_runtime_title;
  // Wine loads its display driver on the first call in a process that needs
  // it. When that first call was the reader's while this thread was starting
  // the dialog, the two could deadlock: the dialog waiting for the driver,
  // the reader, loading it, waiting on a lock. Load the driver and comctl32
  // here, before the reader starts.
  const murbo::win::UniqueModule comctl(::LoadLibraryW(L"comctl32.dll"));
  ::ReleaseDC(nullptr, ::GetDC(nullptr));
  std::thread reader([&search] {
    for (int i = 0; i < 600 && !search.found; ++i) {
      ::Sleep(50);
      ::EnumWindows(&find_own_dialog, reinterpret_cast<LPARAM>(&search));
    }
    HWND dialog = search.found;
    if (!dialog) {
      std::printf("no dialog\n");
      std::fflush(stdout);
      std::_Exit(1);
    }
    // On a busy machine the dialog can be found before it has its controls,
    // or before it heeds a close: wait for its button, and ask it to close
    // until it is gone.
    for (int i = 0; i < 200 && !::FindWindowExW(dialog, nullptr, L"Button", nullptr); ++i) {
      ::Sleep(50);
    }
    ::Sleep(300);  // let it finish laying out its controls
    ::EnumChildWindows(dialog, &print_control, 0);
    std::fflush(stdout);
    // Each way in turn: a close, OK as a command (a message box), OK as a
    // task dialog's button.
    for (int i = 0; i < 150 && ::IsWindow(dialog); ++i) {
      switch (i % 3) {
        case 0:
          ::PostMessageW(dialog, WM_CLOSE, 0, 0);
          break;
        case 1:
          ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
          break;
        default:
          ::PostMessageW(dialog, TDM_CLICK_BUTTON, IDOK, 0);
          break;
      }
      ::Sleep(200);
    }
    if (::IsWindow(dialog)) {
      // Say so rather than leave the check waiting on a dialog that stays.
      std::printf("not closed\n");
      std::fflush(stdout);
      std::_Exit(1);
    }
  });
  if (dll) {
    std::printf("folder %s\n", murbo::win::wide_to_utf8(murbo::win::program_folder()).c_str());
    std::fflush(stdout);
    murbo::win::show_missing_dll_dialog(L"WebView2Loader.dll", ERROR_MOD_NOT_FOUND);
  } else {
    murbo::win::show_missing_runtime_dialog();
  }
  reader.join();
  std::printf("closed\n");
  return 0;
}
