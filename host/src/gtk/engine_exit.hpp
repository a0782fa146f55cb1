#pragma once

#include <chrono>

namespace murbo::gtk {

// What became of the processes the host had started (the engine's web and
// network processes) once the window was gone.
struct EngineExit {
  std::chrono::milliseconds waited{0};
  int ended = 0;   // on their own, within the limit
  int killed = 0;  // still there at the limit
};

// Call after the web view and its context are gone, which tells the engine's
// processes to commit and end. Waits up to `limit` for every child of this
// process to end, the main loop running meanwhile; ends those still there
// then (a stalled engine must not write the game after the lock has gone to
// another window) and waits briefly for them to go. Until it returns the
// game's lock is still this window's.
EngineExit wait_for_engine_exit(std::chrono::milliseconds limit);

}  // namespace murbo::gtk
