#pragma once

#include "core/startup_refusal.hpp"

namespace murbo::gtk {

// Shows `notice` in a modal error dialog with an OK button and returns once
// it is closed. Opens the display first if the start had not got that far;
// without a display it shows nothing (the failure line has said it).
void show_startup_notice(const StartupNotice& notice);

}  // namespace murbo::gtk
