#pragma once

namespace murbo {

// The one entry into a platform layer (GTK/WebKitGTK on Linux, Win32/WebView2 on
// Windows): build the application from the compiled-in context, open the main
// window and run the event loop. Returns the process exit code: 0 after the
// window was closed, 101 when start-up failed.
int run_application();

}  // namespace murbo
