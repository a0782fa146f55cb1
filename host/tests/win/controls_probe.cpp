// Reads back the windows of other programs (an installer's pages and
// message boxes): for every visible top-level window titled as the argument
// (trailing spaces aside), one line "window", then one line per visible control,
//   control <class> <text>      (line breaks written as \n; "[icon]" for a
//                               static showing an icon)
// Ends with "windows <count>".
#include <windows.h>

#include <cstdio>
#include <string>

#include "win/text.hpp"

namespace {

std::string text_of(HWND window) {
  wchar_t buffer[2048] = {};
  ::GetWindowTextW(window, buffer, 2048);
  std::wstring escaped;
  for (const wchar_t* c = buffer; *c; ++c) {
    if (*c == L'\n') {
      escaped += L"\\n";
    } else if (*c != L'\r') {
      escaped += *c;
    }
  }
  return murbo::win::wide_to_utf8(escaped);
}

BOOL CALLBACK print_control(HWND control, LPARAM) {
  if (!::IsWindowVisible(control)) return TRUE;
  wchar_t name[128] = {};
  ::GetClassNameW(control, name, 128);
  const bool icon = std::wstring(name) == L"Static" &&
                    (::GetWindowLongW(control, GWL_STYLE) & SS_TYPEMASK) == SS_ICON;
  std::printf("control %s %s\n", murbo::win::wide_to_utf8(name).c_str(),
              icon ? "[icon]" : text_of(control).c_str());
  return TRUE;
}

struct Search {
  std::wstring title;
  int count = 0;
};

BOOL CALLBACK print_window(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<Search*>(data);
  wchar_t buffer[256] = {};
  ::GetWindowTextW(window, buffer, 256);
  // Some captions end in a space (an installer's "<name> Setup ").
  std::wstring title(buffer);
  while (!title.empty() && title.back() == L' ') title.pop_back();
  if (::IsWindowVisible(window) && search->title == title) {
    ++search->count;
    std::printf("window\n");
    ::EnumChildWindows(window, &print_control, 0);
  }
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: murbo-win-controls-probe TITLE\n");
    return 2;
  }
  Search search;
  search.title = murbo::win::utf8_to_wide(argv[1]);  // the titles looked for are ASCII
  ::EnumWindows(&print_window, reinterpret_cast<LPARAM>(&search));
  std::printf("windows %d\n", search.count);
  return 0;
}
