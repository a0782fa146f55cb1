#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "core/startup_refusal.hpp"

namespace murbo {

// The one entry into a platform layer (GTK/WebKitGTK on Linux, Win32/WebView2 on
// Windows): build the application from the compiled-in context, open the main
// window and run the event loop. Returns the process exit code: exit_success
// after the window was closed, exit_startup_failure when start-up failed.
int run_application();

// The start-up contract every platform layer keeps.
inline constexpr int exit_success = 0;
inline constexpr int exit_startup_failure = 101;

// Writes the failure line (startup_failure_message) and gives the exit code to end the process
// with.
inline int report_startup_failure(std::string_view reason) {
  std::fprintf(stderr, "%s\n", startup_failure_message(reason).c_str());
  std::fflush(stderr);
  return exit_startup_failure;
}

}  // namespace murbo
