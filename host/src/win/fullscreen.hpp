#pragma once

#include <windows.h>
// after windows.h, which it needs
#include <shobjidl.h>

#include <optional>

#include "core/fullscreen_state.hpp"
#include "win/com_ptr.hpp"

namespace murbo::win {

// Borderless full screen of one top-level window on its nearest monitor; the
// display mode is never changed. Lives on the window's thread and is used only
// there.
class BorderlessFullscreen {
 public:
  // The frame parts that full screen removes and leaving gives back.
  static constexpr LONG_PTR frame_style =
      WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

  explicit BorderlessFullscreen(HWND window) : window_(window) {}

  // Records the requested state at once, then changes the window if needed.
  void set(bool want);
  bool is_fullscreen() const { return tracker_.is_fullscreen(); }

 private:
  void enter(HMONITOR monitor);
  void leave();
  void repaint();
  void mark_taskbar(bool fullscreen);

  HWND window_;
  FullscreenTracker tracker_;
  std::optional<WINDOWPLACEMENT> saved_placement_;
  LONG_PTR removed_style_ = 0;
  HMONITOR monitor_ = nullptr;
  ComPtr<ITaskbarList2> taskbar_;
  bool taskbar_unavailable_ = false;
};

}  // namespace murbo::win
