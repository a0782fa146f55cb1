// Takes a plain overlapped window through borderless full screen and prints
// its state after each step, one line each:
//   <step> rect L T R B show N style 0xS fullscreen 0|1 zoomed 0|1
// and first "monitor L T R B" (the nearest monitor's whole rectangle).
// Steps: maximized, enter, enter-again, leave, leave-again, restored,
// restored-enter, restored-leave.
#include <windows.h>

#include <cstdio>

#include "win/fullscreen.hpp"
#include "win/win_handles.hpp"

namespace {

void pump() {
  // Full screen moves the window asynchronously; let it settle.
  for (int i = 0; i < 20; ++i) {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
    ::Sleep(25);
  }
}

void print(const char* step, HWND window, const murbo::win::BorderlessFullscreen& fullscreen) {
  RECT rect{};
  ::GetWindowRect(window, &rect);
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  ::GetWindowPlacement(window, &placement);
  std::printf("%s rect %ld %ld %ld %ld show %u style 0x%08lX fullscreen %d zoomed %d\n", step,
              rect.left, rect.top, rect.right, rect.bottom, placement.showCmd,
              static_cast<unsigned long>(::GetWindowLongPtrW(window, GWL_STYLE)),
              fullscreen.is_fullscreen() ? 1 : 0, ::IsZoomed(window) ? 1 : 0);
  std::fflush(stdout);
}

}  // namespace

int main() {
  const murbo::win::ComApartment com;
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = &::DefWindowProcW;
  window_class.hInstance = ::GetModuleHandleW(nullptr);
  window_class.hbrBackground = static_cast<HBRUSH>(::GetStockObject(GRAY_BRUSH));
  window_class.lpszClassName = L"MurboFullscreenProbe";
  if (!::RegisterClassExW(&window_class)) return 1;
  const murbo::win::UniqueWindow window(
      ::CreateWindowExW(0, window_class.lpszClassName, L"full screen probe", WS_OVERLAPPEDWINDOW,
                        100, 80, 640, 480, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr));
  if (!window) return 1;
  HWND hwnd = window.get();
  murbo::win::BorderlessFullscreen fullscreen(hwnd);

  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  ::GetMonitorInfoW(::MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &monitor);
  std::printf("monitor %ld %ld %ld %ld\n", monitor.rcMonitor.left, monitor.rcMonitor.top,
              monitor.rcMonitor.right, monitor.rcMonitor.bottom);

  ::ShowWindow(hwnd, SW_SHOWMAXIMIZED);
  pump();
  print("maximized", hwnd, fullscreen);
  fullscreen.set(true);
  pump();
  print("enter", hwnd, fullscreen);
  fullscreen.set(true);
  pump();
  print("enter-again", hwnd, fullscreen);
  fullscreen.set(false);
  pump();
  print("leave", hwnd, fullscreen);
  fullscreen.set(false);
  pump();
  print("leave-again", hwnd, fullscreen);

  ::ShowWindow(hwnd, SW_RESTORE);
  pump();
  print("restored", hwnd, fullscreen);
  fullscreen.set(true);
  pump();
  print("restored-enter", hwnd, fullscreen);
  fullscreen.set(false);
  pump();
  print("restored-leave", hwnd, fullscreen);
  return 0;
}
