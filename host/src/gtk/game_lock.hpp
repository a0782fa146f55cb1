#pragma once

#include <string>

#include "core/game_lock_rules.hpp"
#include "gtk/unique_fd.hpp"

namespace murbo::gtk {

// The file in the data folder whose lock says which window has the game.
inline constexpr const char* game_lock_name = "game.lock";

// The lock on the saved game, held for as long as this object lives (the
// system lets go of it when the process ends, however it ends).
//
// It is two locks taken together: one on the data folder itself, which no
// deleted or replaced file can undo (a window whose game.lock was deleted
// keeps the game), and one on game.lock, for file systems that lock no
// folders. A game.lock that is not a regular file of the user (a folder, a
// link, another user's file) is replaced by a new one renamed onto its name,
// which never follows a link; one that cannot be replaced is refused. Neither
// descriptor is passed on to the web view's processes (close-on-exec): the
// lock stays this process's, which lets go of it only once they have ended.
class GameLock {
 public:
  // Takes nothing yet.
  explicit GameLock(std::string folder);

  // One try, which does not wait. A lock already taken stays taken.
  LockTry try_take();
  bool held() const { return static_cast<bool>(file_); }

 private:
  LockTry take_file();
  LockTry replace_file();

  std::string folder_;
  UniqueFd folder_fd_;
  bool folder_locked_ = false;
  UniqueFd file_;
};

// Tries until the lock is this window's or lock_wait_limit has passed, the
// main loop running meanwhile (the window keeps painting); stops at once
// when `closed` turns true. Returns whether this window holds the game.
bool wait_for_game_lock(GameLock& lock, const bool& closed);

}  // namespace murbo::gtk
