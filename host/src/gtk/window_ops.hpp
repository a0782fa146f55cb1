#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "bridge/operations.hpp"

namespace murbo::gtk {

// The bridge's window operations on the one window, one function per
// operation (window_ops.cpp), on the main thread.
class WindowOpsGtk : public bridge::WindowOps {
 public:
  // The window is about to go: no operation finds it from now on.
  virtual void detach() = 0;
};

// For the window `window`, labelled `label`, which it listens to until
// detach().
std::unique_ptr<WindowOpsGtk> window_ops(std::string label, GtkWindow* window);

}  // namespace murbo::gtk
