#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/app_context.hpp"
#include "gtk/acceleration.hpp"
#include "gtk/host_window.hpp"

namespace murbo::gtk {

// The one line a failed start writes to standard error, before exit code 101.
inline constexpr const char* startup_failure_prefix = "Unable to start MURBO BINGO: ";

inline constexpr int exit_success = 0;
inline constexpr int exit_startup_failure = 101;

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
// code: exit_success after the window closed, exit_startup_failure (with one
// line on standard error) when anything before the event loop failed.
int run_host(const AppContext& context, const HostHooks& hooks = {});

// The message of a failed start, as written to standard error (no newline).
std::string startup_failure_message(const std::string& reason);

}  // namespace murbo::gtk
