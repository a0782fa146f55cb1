#include "win/window.hpp"

#include "platform.hpp"
#include "win/dpi.hpp"
#include "win/icon.hpp"
#include "win/win_error.hpp"

namespace murbo::win {

namespace {

constexpr wchar_t window_class_name[] = L"MurboBingoWindow";

void register_window_class(WNDPROC procedure) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = ::GetModuleHandleW(nullptr);
  window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  window_class.lpszClassName = window_class_name;
  // No class brush: each window paints its own background (WM_ERASEBKGND),
  // so the class stays valid for the life of the process.
  if (!::RegisterClassExW(&window_class) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    throw win32_failure("RegisterClassExW");
  }
}

}  // namespace

MainWindow::MainWindow(const WindowDefinition& definition, const std::optional<RgbaImage>& icon)
    : label_(definition.label),
      inner_size_(definition.inner_size),
      min_inner_size_(definition.min_inner_size),
      maximized_(definition.maximized),
      background_(::CreateSolidBrush(
          RGB(definition.background.r, definition.background.g, definition.background.b))) {
  if (!background_) throw win32_failure("CreateSolidBrush");
  if (icon) icon_ = make_window_icon(*icon);  // an icon that fails is dropped

  register_window_class(&MainWindow::window_proc);
  const std::wstring title = utf8_to_wide(definition.title);
  window_ = ::CreateWindowExW(ex_style, window_class_name, title.c_str(), style, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                              ::GetModuleHandleW(nullptr), this);
  if (!window_) throw win32_failure("CreateWindowExW");
  tasks_.emplace(window_);
  fullscreen_.emplace(window_);

  // The restored size depends on the monitor the system put the window on.
  dpi_ = window_dpi(window_);
  const SIZE outer = outer_size_for_client(restored_client_size(), style, ex_style, dpi_);
  ::SetWindowPos(window_, nullptr, 0, 0, outer.cx, outer.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

  if (icon_) {
    ::SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_.get()));
    ::SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_.get()));
  }
}

MainWindow::~MainWindow() {
  if (window_) ::DestroyWindow(window_);
}

void MainWindow::show() {
  ::ShowWindow(window_, maximized_ ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
  ::UpdateWindow(window_);
  ::SetForegroundWindow(window_);
}

SIZE MainWindow::restored_client_size() const {
  return SIZE{scale_for_dpi(inner_size_.width, dpi_), scale_for_dpi(inner_size_.height, dpi_)};
}

SIZE MainWindow::minimum_outer_size() const {
  const SIZE client{scale_for_dpi(min_inner_size_.width, dpi_),
                    scale_for_dpi(min_inner_size_.height, dpi_)};
  const auto current_style = static_cast<DWORD>(::GetWindowLongPtrW(window_, GWL_STYLE));
  return outer_size_for_client(client, current_style, ex_style, dpi_);
}

LRESULT CALLBACK MainWindow::window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    self->window_ = window;
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<MainWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return ::DefWindowProcW(window, message, wparam, lparam);
  return self->handle(message, wparam, lparam);
}

LRESULT MainWindow::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  const HWND window = window_;
  switch (message) {
    case WindowTaskQueue::message:
      WindowTaskQueue::run_posted(lparam);
      return 0;
    case WM_GETMINMAXINFO: {
      // The first one comes before WM_NCCREATE and goes to DefWindowProc;
      // the window is not visible then.
      auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
      const SIZE minimum = minimum_outer_size();
      limits->ptMinTrackSize.x = minimum.cx;
      limits->ptMinTrackSize.y = minimum.cy;
      return 0;
    }
    case WM_DPICHANGED: {
      dpi_ = HIWORD(wparam);
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      ::SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_ERASEBKGND: {
      RECT client;
      ::GetClientRect(window_, &client);
      ::FillRect(reinterpret_cast<HDC>(wparam), &client, background_.get());
      return 1;
    }
    case WM_SIZE:
      if (on_resize_ && wparam != SIZE_MINIMIZED) on_resize_();
      return 0;
    case WM_SETFOCUS:
      if (on_focus_) on_focus_();
      return 0;
    case WM_DESTROY:
      if (tasks_) tasks_->discard_pending();
      ::PostQuitMessage(0);
      return 0;
    case WM_NCDESTROY:
      ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      window_ = nullptr;
      break;
    default:
      break;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

int run_message_loop() {
  MSG msg;
  BOOL result;
  while ((result = ::GetMessageW(&msg, nullptr, 0, 0)) != 0) {
    if (result == -1) return exit_startup_failure;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}

}  // namespace murbo::win
