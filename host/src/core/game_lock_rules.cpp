#include "core/game_lock_rules.hpp"

namespace murbo {

LockStep next_lock_step(LockTry found, std::chrono::milliseconds waited) {
  switch (found) {
    case LockTry::taken:
      return LockStep::save;
    case LockTry::busy:
      return waited < lock_wait_limit ? LockStep::try_again : LockStep::not_saving;
    case LockTry::refused:
      break;
  }
  // Saving without the lock is how two windows overwrite each other's game.
  return LockStep::not_saving;
}

LockFileAction lock_file_action(LockFileKind kind) {
  switch (kind) {
    case LockFileKind::missing:
    case LockFileKind::own_file:
      return LockFileAction::use;
    case LockFileKind::foreign_file:
    case LockFileKind::link:
    case LockFileKind::other:
      // The lock file holds nothing: only its name matters, and a new file
      // renamed onto it replaces the entry itself, not what a link points to.
      return LockFileAction::replace;
    case LockFileKind::empty_folder:
      return LockFileAction::remove_then_replace;
    case LockFileKind::folder:
      break;
  }
  return LockFileAction::refuse;
}

}  // namespace murbo
