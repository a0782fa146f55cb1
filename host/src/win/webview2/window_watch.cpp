#include "win/webview2/window_watch.hpp"

#include <commctrl.h>

#include <utility>

namespace murbo::win {
namespace {

// Our subclass of the window.
constexpr UINT_PTR subclass_id = 0x4D42;

}  // namespace

bool WindowWatch::start(HWND window, WindowEvents events) {
  stop();
  events_ = std::move(events);
  if (!window || !SetWindowSubclass(window, &WindowWatch::hook, subclass_id,
                                    reinterpret_cast<DWORD_PTR>(this))) {
    return false;
  }
  window_ = window;
  return true;
}

void WindowWatch::stop() {
  if (!window_) return;
  RemoveWindowSubclass(window_, &WindowWatch::hook, subclass_id);
  window_ = nullptr;
}

LRESULT CALLBACK WindowWatch::hook(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                   UINT_PTR, DWORD_PTR data) {
  const auto* self = reinterpret_cast<WindowWatch*>(data);
  switch (message) {
    case WM_MOVE:
      if (self->events_.moved) self->events_.moved();
      break;
    case WM_TIMER:
      if (self->events_.timer && self->events_.timer(wparam)) return 0;
      break;
    case WM_DESTROY:
      // Copied first: the listener may stop watching while it runs.
      if (auto destroyed = self->events_.destroyed) destroyed();
      break;
    default:
      break;
  }
  return DefSubclassProc(window, message, wparam, lparam);
}

}  // namespace murbo::win
