#include "win/dpi.hpp"

#include "win/win_handles.hpp"

namespace murbo::win {

namespace {
// Declared here so this builds against headers of any age; each is looked up
// at run time because the executable runs on systems that lack them.
using SetAwarenessContextFn = BOOL(WINAPI*)(HANDLE);
using SetAwarenessFn = HRESULT(WINAPI*)(int);
using SetDpiAwareFn = BOOL(WINAPI*)();
using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using AdjustForDpiFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);

const HANDLE per_monitor_aware_v2 = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-4));
constexpr int process_per_monitor_dpi_aware = 2;
}  // namespace

bool enable_per_monitor_dpi_awareness() {
  if (auto set_context =
          system_function<SetAwarenessContextFn>(L"user32.dll", "SetProcessDpiAwarenessContext")) {
    if (set_context(per_monitor_aware_v2)) return true;
  }
  // Windows 8.1: per-monitor (v1) from shcore, which is not loaded by default.
  if (HMODULE shcore = ::LoadLibraryW(L"shcore.dll")) {
    const UniqueModule owner(shcore);
    auto set_awareness = reinterpret_cast<SetAwarenessFn>(
        reinterpret_cast<void*>(::GetProcAddress(shcore, "SetProcessDpiAwareness")));
    if (set_awareness && SUCCEEDED(set_awareness(process_per_monitor_dpi_aware))) return true;
  }
  if (auto set_aware = system_function<SetDpiAwareFn>(L"user32.dll", "SetProcessDPIAware")) {
    return set_aware() != FALSE;
  }
  return false;
}

UINT window_dpi(HWND window) {
  if (auto get_dpi = system_function<GetDpiForWindowFn>(L"user32.dll", "GetDpiForWindow")) {
    if (const UINT dpi = get_dpi(window)) return dpi;
  }
  WindowDc screen;
  const int dpi = screen.get() ? ::GetDeviceCaps(screen.get(), LOGPIXELSX) : 0;
  return dpi > 0 ? static_cast<UINT>(dpi) : default_dpi;
}

int scale_for_dpi(int logical, UINT dpi) {
  return ::MulDiv(logical, static_cast<int>(dpi), static_cast<int>(default_dpi));
}

SIZE outer_size_for_client(SIZE client, DWORD style, DWORD ex_style, UINT dpi) {
  RECT rect{0, 0, client.cx, client.cy};
  auto adjust = system_function<AdjustForDpiFn>(L"user32.dll", "AdjustWindowRectExForDpi");
  if (!adjust || !adjust(&rect, style, FALSE, ex_style, dpi)) {
    ::AdjustWindowRectEx(&rect, style, FALSE, ex_style);
  }
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace murbo::win
