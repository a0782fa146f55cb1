#include "gtk/game_lock.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <utility>

#include "gtk/main_loop_wait.hpp"

namespace murbo::gtk {
namespace {

enum class Flock { locked, busy, unsupported };

Flock lock_now(int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK ? Flock::busy : Flock::unsupported;
  }
  return Flock::locked;
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the name in `folder` still leads to the open file `fd`: a lock on
// a file that was renamed over or deleted meanwhile guards nothing.
bool still_named(int folder, const char* name, int fd) {
  struct stat named {};
  struct stat open {};
  return ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &open) == 0 &&
         same_file(named, open);
}

bool folder_is_empty(int folder, const char* name) {
  const int fd = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* dir = ::fdopendir(fd);  // owns the descriptor from here on
  if (dir == nullptr) {
    ::close(fd);
    return false;
  }
  bool empty = true;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      empty = false;
      break;
    }
  }
  ::closedir(dir);
  return empty;
}

LockFileKind kind_of(int folder, const char* name) {
  struct stat found {};
  if (::fstatat(folder, name, &found, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? LockFileKind::missing : LockFileKind::other;
  }
  if (S_ISLNK(found.st_mode)) return LockFileKind::link;
  if (S_ISDIR(found.st_mode)) {
    return folder_is_empty(folder, name) ? LockFileKind::empty_folder : LockFileKind::folder;
  }
  if (!S_ISREG(found.st_mode)) return LockFileKind::other;
  return found.st_uid == ::geteuid() && ::faccessat(folder, name, R_OK | W_OK, AT_EACCESS) == 0
             ? LockFileKind::own_file
             : LockFileKind::foreign_file;
}

}  // namespace

GameLock::GameLock(std::string folder) : folder_(std::move(folder)) {}

LockTry GameLock::try_take() {
  if (held()) return LockTry::taken;
  if (!folder_fd_) {
    folder_fd_.reset(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder_fd_) return LockTry::refused;
  }
  if (!folder_locked_) {
    switch (lock_now(folder_fd_.get())) {
      case Flock::busy:
        return LockTry::busy;
      case Flock::locked:
        folder_locked_ = true;
        break;
      case Flock::unsupported:
        // A file system that locks no folders (NFS): game.lock alone decides.
        break;
    }
  }
  const LockTry file = take_file();
  if (file != LockTry::taken && folder_locked_) {
    // Only a window that holds the game keeps anything locked.
    ::flock(folder_fd_.get(), LOCK_UN);
    folder_locked_ = false;
  }
  return file;
}

LockTry GameLock::take_file() {
  const int folder = folder_fd_.get();
  switch (lock_file_action(kind_of(folder, game_lock_name))) {
    case LockFileAction::use:
      break;
    case LockFileAction::replace:
      return replace_file();
    case LockFileAction::remove_then_replace:
      if (::unlinkat(folder, game_lock_name, AT_REMOVEDIR) != 0 && errno != ENOENT) {
        return LockTry::refused;
      }
      return replace_file();
    case LockFileAction::refuse:
      return LockTry::refused;
  }
  // Never through a link, and never blocking on something that is no file.
  UniqueFd fd(::openat(folder, game_lock_name,
                       O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600));
  if (!fd) {
    // Changed under us (made a link, a folder, …) since the look.
    return errno == ELOOP || errno == EISDIR || errno == EACCES || errno == ENXIO
               ? replace_file()
               : LockTry::refused;
  }
  struct stat opened {};
  if (::fstat(fd.get(), &opened) != 0) return LockTry::refused;
  if (!S_ISREG(opened.st_mode) || opened.st_uid != ::geteuid()) return replace_file();
  switch (lock_now(fd.get())) {
    case Flock::busy:
      return LockTry::busy;
    case Flock::unsupported:
      // The folder's lock is enough where files cannot be locked; without it
      // nothing says this window is alone.
      if (!folder_locked_) return LockTry::refused;
      break;
    case Flock::locked:
      break;
  }
  // Replaced or deleted between the open and the lock: look again next time.
  if (!still_named(folder, game_lock_name, fd.get())) return LockTry::busy;
  file_ = std::move(fd);
  return LockTry::taken;
}

LockTry GameLock::replace_file() {
  // A new file, locked before it has the name: whoever opens the name from
  // then on finds it held. rename() replaces the entry itself, whatever it
  // is (a link is not followed), or fails for a folder.
  std::string temporary = folder_ + "/.game.lock-XXXXXX";
  UniqueFd fd(g_mkstemp_full(temporary.data(), O_RDWR | O_CLOEXEC, 0600));
  if (!fd) return LockTry::refused;
  const bool placed =
      lock_now(fd.get()) != Flock::busy &&
      ::renameat(AT_FDCWD, temporary.c_str(), folder_fd_.get(), game_lock_name) == 0;
  if (!placed) {
    ::unlink(temporary.c_str());
    return LockTry::refused;
  }
  if (!still_named(folder_fd_.get(), game_lock_name, fd.get())) return LockTry::busy;
  file_ = std::move(fd);
  return LockTry::taken;
}

bool wait_for_game_lock(GameLock& lock, const bool& closed) {
  const auto start = std::chrono::steady_clock::now();
  return wait_for_lock([&lock] { return lock.try_take(); },
                       [&closed] {
                         run_main_loop_for(lock_retry_interval, &closed);
                         return !closed;
                       },
                       [start] {
                         return std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start);
                       });
}

}  // namespace murbo::gtk
