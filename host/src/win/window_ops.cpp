#include "win/window_ops.hpp"

namespace murbo::win {

bool MainWindowOps::has_window(std::string_view label) {
  return label == window_.label() && window_.hwnd() && ::IsWindow(window_.hwnd());
}

bool MainWindowOps::is_fullscreen(std::string_view label) {
  if (!has_window(label)) return false;
  MainWindow& window = window_;
  return window.tasks()
      .call([&window] { return window.fullscreen().is_fullscreen(); })
      .value_or(false);
}

void MainWindowOps::set_fullscreen(std::string_view label, bool value) {
  if (!has_window(label)) return;
  MainWindow& window = window_;
  window.tasks().post([&window, value] { window.fullscreen().set(value); });
}

}  // namespace murbo::win
