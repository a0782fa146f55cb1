// Opens the main window as the application does (its definition, the icon
// from this program's resources), without a web view, and prints:
//   awareness level N            the process's DPI awareness (2: per monitor)
//   dpi N
//   title <text>
//   icon 0|1                      the window has an icon of its own
//   shown zoomed 0|1 visible 0|1
//   background RRGGBB            the colour in the middle of the client area
//   restored client W H          after un-maximizing
//   minimum client W H           the smallest client area the limits allow
//   closed exit N window 0|1     after WM_CLOSE: the loop's exit code
#include <windows.h>

#include <cstdio>

#include "core/window_definition.hpp"
#include "win/dpi.hpp"
#include "win/icon.hpp"
#include "win/win_error.hpp"
#include "win/win_handles.hpp"
#include "win/window.hpp"

namespace {

using GetContextFn = HANDLE(WINAPI*)();
using GetAwarenessFn = int(WINAPI*)(HANDLE);

void print_awareness() {
  using murbo::win::system_function;
  const auto get_context =
      system_function<GetContextFn>(L"user32.dll", "GetThreadDpiAwarenessContext");
  const auto get_awareness =
      system_function<GetAwarenessFn>(L"user32.dll", "GetAwarenessFromDpiAwarenessContext");
  if (!get_context || !get_awareness) {
    std::printf("awareness unknown\n");
    return;
  }
  // Per monitor either way: v2 where the system has it, else the first form.
  std::printf("awareness level %d\n", get_awareness(get_context()));
}

void pump() {
  for (int i = 0; i < 20; ++i) {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    ::Sleep(25);
  }
}

}  // namespace

int main() {
  using namespace murbo::win;
  enable_per_monitor_dpi_awareness();
  print_awareness();
  MainWindow window(murbo::main_window_definition(), load_default_window_icon().image);
  HWND hwnd = window.hwnd();
  std::printf("dpi %u\n", window.dpi());
  wchar_t title[64] = {};
  ::GetWindowTextW(hwnd, title, 64);
  std::printf("title %s\n", wide_to_utf8(title).c_str());
  std::printf("icon %d\n", ::SendMessageW(hwnd, WM_GETICON, ICON_BIG, 0) != 0 ? 1 : 0);

  window.show();
  pump();
  std::printf("shown zoomed %d visible %d\n", ::IsZoomed(hwnd) ? 1 : 0,
              ::IsWindowVisible(hwnd) ? 1 : 0);

  RECT shown{};
  ::GetClientRect(hwnd, &shown);
  const COLORREF colour = ::GetPixel(WindowDc(hwnd).get(), shown.right / 2, shown.bottom / 2);
  std::printf("background %02X%02X%02X\n", GetRValue(colour), GetGValue(colour), GetBValue(colour));

  ::ShowWindow(hwnd, SW_RESTORE);
  pump();
  RECT client{};
  ::GetClientRect(hwnd, &client);
  std::printf("restored client %ld %ld\n", client.right - client.left, client.bottom - client.top);

  // The limit the system enforces while dragging, as a client size.
  MINMAXINFO limits{};
  ::SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  const SIZE frame =
      outer_size_for_client({0, 0}, MainWindow::style, MainWindow::ex_style, window.dpi());
  std::printf("minimum client %ld %ld\n", limits.ptMinTrackSize.x - frame.cx,
              limits.ptMinTrackSize.y - frame.cy);

  ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
  const int code = run_message_loop();
  std::printf("closed exit %d window %d\n", code, ::IsWindow(hwnd) ? 1 : 0);
  return 0;
}
