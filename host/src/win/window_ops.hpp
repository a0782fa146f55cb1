#pragma once

#include <string_view>

#include "bridge/router.hpp"
#include "win/window.hpp"

namespace murbo::win {

// The bridge's window operations on the main window. Each is carried out on
// the window's thread: directly when called there (the web view's events
// arrive on it), else queued to it in order.
class MainWindowOps final : public bridge::WindowOps {
 public:
  explicit MainWindowOps(MainWindow& window) : window_(window) {}

  bool has_window(std::string_view label) override;
  bool is_fullscreen(std::string_view label) override;
  void set_fullscreen(std::string_view label, bool value) override;

 private:
  MainWindow& window_;
};

}  // namespace murbo::win
