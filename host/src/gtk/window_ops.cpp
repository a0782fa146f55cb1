#include "gtk/window_ops.hpp"

#include <optional>
#include <string_view>
#include <utility>

#include "gtk/fullscreen.hpp"

namespace murbo::gtk {
namespace {

class WindowOpsOfOneWindow final : public WindowOpsGtk {
 public:
  WindowOpsOfOneWindow(std::string label, GtkWindow* window) : label_(std::move(label)) {
    fullscreen_.emplace(window);
  }
  void detach() override { fullscreen_.reset(); }

  bool has_window(std::string_view label) override {
    return fullscreen_.has_value() && label == label_;
  }
  bool is_fullscreen(std::string_view) override { return fullscreen_->is_fullscreen(); }
  void set_fullscreen(std::string_view, bool value) override { fullscreen_->set_fullscreen(value); }

 private:
  std::string label_;
  std::optional<FullscreenGtk> fullscreen_;
};

}  // namespace

std::unique_ptr<WindowOpsGtk> window_ops(std::string label, GtkWindow* window) {
  return std::make_unique<WindowOpsOfOneWindow>(std::move(label), window);
}

}  // namespace murbo::gtk
