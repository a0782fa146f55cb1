#pragma once

#include <chrono>

namespace murbo {

// Which window of the program has the saved game: the one that holds the
// lock in its data folder. The rules here are the same on every platform;
// how the lock is taken is the platform layer's (gtk/, win/ game_lock).

// What one try at the lock found.
enum class LockTry {
  taken,    // this window holds it now
  busy,     // another process holds it (a window, or the engine of one that closed)
  refused,  // the system would not let this window take it, nor put it right
};

// What a window does after a try.
enum class LockStep {
  save,        // it holds the game: it saves
  try_again,   // after lock_retry_interval
  not_saving,  // it runs, but says it does not save and never writes the game
};

// A window closed just before keeps the lock until its engine has ended
// (engine_exit_limit). A window started meanwhile waits this long for it
// before it decides that another window has the game.
inline constexpr std::chrono::milliseconds lock_wait_limit{2500};
inline constexpr std::chrono::milliseconds lock_retry_interval{50};

// How long a closed window waits for its engine's processes to end before it
// lets go of the lock (and ends those still there): a stalled engine cannot
// hold the next window back for longer.
inline constexpr std::chrono::milliseconds engine_exit_limit{5000};

// Only a lock this window holds lets it save; one held elsewhere is waited
// for a while; one that cannot be had never counts as this window's.
LockStep next_lock_step(LockTry found, std::chrono::milliseconds waited);

// Tries with `try_take()` until next_lock_step decides, calling `pause()`
// between tries (it waits lock_retry_interval and returns false to stop, as
// when the window is closed meanwhile); `elapsed()` is the time since the
// first try. Returns whether the window holds the game.
template <typename TryTake, typename Pause, typename Elapsed>
bool wait_for_lock(TryTake&& try_take, Pause&& pause, Elapsed&& elapsed) {
  for (;;) {
    switch (next_lock_step(try_take(), elapsed())) {
      case LockStep::save:
        return true;
      case LockStep::not_saving:
        return false;
      case LockStep::try_again:
        break;
    }
    if (!pause()) return false;
  }
}

// What is found under the lock's name, looked at without following a link.
enum class LockFileKind {
  missing,
  own_file,      // a regular file of this user, which it can open
  foreign_file,  // a regular file this user cannot open as its own (another user's, read-only)
  link,          // a symbolic link or another reparse point, wherever it leads
  empty_folder,
  folder,  // a folder with something in it
  other,   // a device, a pipe, a socket
};

// What to do with it before the lock is taken.
enum class LockFileAction {
  use,                  // open it (or make it) and lock it
  replace,              // put a new file of this user in its place, never following it
  remove_then_replace,  // an empty folder, which a file cannot replace at once
  refuse,               // something of the user's that must not be thrown away
};

LockFileAction lock_file_action(LockFileKind kind);

}  // namespace murbo
