#pragma once

#include "core/startup_refusal.hpp"

namespace murbo::win {

// Shows `notice` in a modal message box with the error icon and OK, and
// returns once it is closed.
void show_startup_notice(const StartupNotice& notice);

}  // namespace murbo::win
