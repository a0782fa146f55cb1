#include "win/fullscreen.hpp"

namespace murbo::win {

void BorderlessFullscreen::set(bool want) {
  HMONITOR nearest = ::MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST);
  switch (tracker_.request(want, nearest == monitor_)) {
    case FullscreenAction::enter:
      enter(nearest);
      break;
    case FullscreenAction::leave:
      leave();
      break;
    case FullscreenAction::none:
      break;
  }
}

void BorderlessFullscreen::enter(HMONITOR monitor) {
  // Already borderless on another monitor: only move, keeping the placement
  // saved from before full screen.
  if (!saved_placement_) {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    if (::GetWindowPlacement(window_, &placement)) saved_placement_ = placement;
    const LONG_PTR style = ::GetWindowLongPtrW(window_, GWL_STYLE);
    removed_style_ = style & frame_style;
    ::SetWindowLongPtrW(window_, GWL_STYLE, style & ~frame_style);
  }
  monitor_ = monitor;
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (::GetMonitorInfoW(monitor, &info)) {
    const RECT& area = info.rcMonitor;  // the whole monitor, taskbar included
    ::SetWindowPos(window_, nullptr, area.left, area.top, area.right - area.left,
                   area.bottom - area.top, SWP_NOZORDER | SWP_ASYNCWINDOWPOS | SWP_FRAMECHANGED);
  }
  repaint();
  mark_taskbar(true);
}

void BorderlessFullscreen::leave() {
  const LONG_PTR style = ::GetWindowLongPtrW(window_, GWL_STYLE);
  ::SetWindowLongPtrW(window_, GWL_STYLE, style | removed_style_);
  removed_style_ = 0;
  monitor_ = nullptr;
  if (saved_placement_) {
    ::SetWindowPlacement(window_, &*saved_placement_);
    saved_placement_.reset();
  }
  // The frame came back: have the system recompute and draw the non-client area.
  ::SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  repaint();
  mark_taskbar(false);
}

void BorderlessFullscreen::repaint() {
  ::RedrawWindow(window_, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

void BorderlessFullscreen::mark_taskbar(bool fullscreen) {
  if (!taskbar_ && !taskbar_unavailable_) {
    ComPtr<ITaskbarList2> taskbar;
    if (SUCCEEDED(::CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_ITaskbarList2, reinterpret_cast<void**>(taskbar.put()))) &&
        SUCCEEDED(taskbar->HrInit())) {
      taskbar_ = std::move(taskbar);
    }
    // Without a taskbar (no shell, a failing shell) full screen still works;
    // asking again on every change would only fail again.
    taskbar_unavailable_ = !taskbar_;
  }
  if (taskbar_) taskbar_->MarkFullscreenWindow(window_, fullscreen ? TRUE : FALSE);
}

}  // namespace murbo::win
