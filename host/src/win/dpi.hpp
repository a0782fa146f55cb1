#pragma once

#include <windows.h>

namespace murbo::win {

inline constexpr UINT default_dpi = USER_DEFAULT_SCREEN_DPI;  // 96: scale factor 1

// Makes the process per-monitor DPI aware (v2 where the system has it, then
// per-monitor, then system aware). Must run before the first window exists.
// Returns false when no form could be set, which is not fatal; so does it
// when the executable's manifest has already set the awareness, which the
// system then keeps (programs without that manifest rely on this call).
bool enable_per_monitor_dpi_awareness();

// The DPI the window is drawn at (its monitor's under per-monitor awareness).
UINT window_dpi(HWND window);

// Logical pixels -> physical pixels at `dpi`, rounded like the system does.
int scale_for_dpi(int logical, UINT dpi);

// Outer window size for a client area of `client` physical pixels, for the
// given styles at `dpi` (frame metrics scale with the DPI).
SIZE outer_size_for_client(SIZE client, DWORD style, DWORD ex_style, UINT dpi);

}  // namespace murbo::win
