#pragma once

#include <chrono>

namespace murbo::gtk {

// Runs the default main context for `duration` (the window keeps painting,
// the engine's replies keep arriving), or less once `stop` (when given)
// turns true.
void run_main_loop_for(std::chrono::milliseconds duration, const bool* stop = nullptr);

}  // namespace murbo::gtk
