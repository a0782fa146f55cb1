#pragma once

#include <memory>

#include "bridge/operations.hpp"
#include "win/window.hpp"

namespace murbo::win {

// The bridge's window operations on the main window, one function per
// operation (window_ops.cpp). Each is carried out on the window's thread:
// directly when called there (the web view's events arrive on it), else
// queued to it in order. `window` outlives the result.
std::unique_ptr<bridge::WindowOps> main_window_ops(MainWindow& window);

}  // namespace murbo::win
