#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/app_context.hpp"
#include "gtk/acceleration.hpp"
#include "gtk/host_window.hpp"
#include "platform.hpp"

namespace murbo::gtk {

// What a caller other than the production entry point may add: the test
// host watches requests and runs scripts through these. Production passes none.
struct HostHooks {
  // After the window and web view exist and the bridge is installed, just
  // before the first load.
  std::function<void(const HostWindow&)> before_load;
  // Set: the compositing to use instead of the one the system's GL suggests.
  std::optional<Compositing> compositing;
};

// Starts GTK, builds the window and web view from `context`, loads the start
// page and runs the event loop until the window is closed. Returns the exit
// code: exit_success after the window closed, exit_startup_failure (with
// one line on standard error) when anything before the event loop failed.
int run_host(const AppContext& context, const HostHooks& hooks = {});

}  // namespace murbo::gtk
