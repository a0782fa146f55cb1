#include "win/window_ops.hpp"

#include <string_view>

namespace murbo::win {
namespace {

class MainWindowOps final : public bridge::WindowOps {
 public:
  explicit MainWindowOps(MainWindow& window) : window_(window) {}

  bool has_window(std::string_view label) override {
    return label == window_.label() && window_.hwnd() && ::IsWindow(window_.hwnd());
  }

  bool is_fullscreen(std::string_view label) override {
    if (!has_window(label)) return false;
    MainWindow& window = window_;
    return window.tasks()
        .call([&window] { return window.fullscreen().is_fullscreen(); })
        .value_or(false);
  }

  void set_fullscreen(std::string_view label, bool value) override {
    if (!has_window(label)) return;
    MainWindow& window = window_;
    window.tasks().post([&window, value] { window.fullscreen().set(value); });
  }

 private:
  MainWindow& window_;
};

}  // namespace

std::unique_ptr<bridge::WindowOps> main_window_ops(MainWindow& window) {
  return std::make_unique<MainWindowOps>(window);
}

}  // namespace murbo::win
