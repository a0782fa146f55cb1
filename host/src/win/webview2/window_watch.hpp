#pragma once

// What the web view must hear of its window, watched through a subclass:
// the window's proc stays its owner's.

#include <windows.h>

#include <functional>

namespace murbo::win {

struct WindowEvents {
  std::function<void()> moved;  // WM_MOVE
  // WM_TIMER: true when the timer was the listener's (the message then
  // ends there).
  std::function<bool(UINT_PTR timer)> timer;
  std::function<void()> destroyed;  // WM_DESTROY, while the window still exists
};

class WindowWatch {
 public:
  WindowWatch() = default;
  ~WindowWatch() { stop(); }
  WindowWatch(const WindowWatch&) = delete;
  WindowWatch& operator=(const WindowWatch&) = delete;

  // Starts watching `window`; false when it cannot be (no window, or the
  // subclass refused).
  bool start(HWND window, WindowEvents events);
  void stop();
  bool watching() const { return window_ != nullptr; }

 private:
  static LRESULT CALLBACK hook(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                               DWORD_PTR data);

  HWND window_ = nullptr;
  WindowEvents events_;
};

}  // namespace murbo::win
