#pragma once

#include <windows.h>

#include <chrono>

namespace murbo::win {

// Waits up to `limit` for `process` (the web view's browser process, which
// goes a moment after its controller is closed) to end, dispatching the
// thread's messages meanwhile, which the runtime may still send. Nothing to
// wait for when `process` is nullptr. Returns whether it ended.
bool wait_for_engine_exit(HANDLE process, std::chrono::milliseconds limit);

}  // namespace murbo::win
