#pragma once

#include <windows.h>

#include <string>

#include "core/game_lock_rules.hpp"
#include "win/win_handles.hpp"

namespace murbo::win {

// The file in the data folder that the window holding the game keeps open.
inline constexpr const wchar_t* game_lock_name = L"game.lock";

// The lock on the saved game: game.lock opened with no sharing at all, so
// any other open of it fails, and it can be neither deleted nor renamed
// while this object lives (the system closes it when the process ends,
// however it ends). A game.lock that is not a plain file of the user (a
// folder, a link, a read-only file) is replaced by a new file renamed onto
// its name, which never follows a link; one that cannot be replaced is
// refused.
class GameLock {
 public:
  // Takes nothing yet; `folder` exists.
  explicit GameLock(std::wstring folder);

  // One try, which does not wait. A lock already taken stays taken.
  LockTry try_take();
  bool held() const { return static_cast<bool>(file_); }

 private:
  LockTry replace_file();

  std::wstring folder_;
  std::wstring name_;
  UniqueKernelObject file_;
};

// Tries until the lock is this window's or lock_wait_limit has passed (a
// window closed just before keeps it until its browser process has ended).
// Returns whether this window holds the game.
bool wait_for_game_lock(GameLock& lock);

}  // namespace murbo::win
