#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/window_definition.hpp"
#include "win/fullscreen.hpp"
#include "win/icon_pixels.hpp"
#include "win/win_handles.hpp"
#include "win/window_tasks.hpp"

namespace murbo::win {

// The one top-level window of the application, built from its window
// definition: sizes in logical pixels scaled by the monitor's factor, the
// background colour, the title and the icon. Closing it destroys it and
// ends the message loop with exit code 0.
class MainWindow {
 public:
  static constexpr DWORD style = WS_OVERLAPPEDWINDOW;
  static constexpr DWORD ex_style = 0;

  // Creates the window hidden, at its restored size. Throws
  // std::runtime_error naming the call that failed.
  MainWindow(const WindowDefinition& definition, const std::optional<RgbaImage>& icon);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Shows it maximized (or restored, as the definition says) and active.
  void show();

  HWND hwnd() const { return window_; }
  const std::string& label() const { return label_; }
  UINT dpi() const { return dpi_; }
  bool has_icon() const { return static_cast<bool>(icon_); }

  // Client area changed size, or the window got the focus: the web view
  // follows. Run on the window's thread.
  void on_resize(std::function<void()> handler) { on_resize_ = std::move(handler); }
  void on_focus(std::function<void()> handler) { on_focus_ = std::move(handler); }

  WindowTaskQueue& tasks() { return *tasks_; }
  BorderlessFullscreen& fullscreen() { return *fullscreen_; }

  // Physical sizes for the current DPI.
  SIZE restored_client_size() const;
  SIZE minimum_outer_size() const;

 private:
  static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);

  std::string label_;
  LogicalSize inner_size_;
  LogicalSize min_inner_size_;
  bool maximized_;
  UniqueBrush background_;
  UniqueIcon icon_;
  HWND window_ = nullptr;
  UINT dpi_ = 96;
  std::optional<WindowTaskQueue> tasks_;
  std::optional<BorderlessFullscreen> fullscreen_;
  std::function<void()> on_resize_;
  std::function<void()> on_focus_;
};

// Runs the thread's message loop until WM_QUIT; returns its exit code.
int run_message_loop();

}  // namespace murbo::win
