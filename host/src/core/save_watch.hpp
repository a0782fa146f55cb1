#pragma once

#include <cstdint>
#include <optional>

namespace murbo {

// Whether the page's saves of the game can reach the disk, as the host sees
// it. The engine takes every local-storage write without an error, so the
// page cannot tell these apart itself.
enum class SaveStatus {
  saving,          // this window holds the saved game and its folder takes writes
  disk_full,       // the data folder cannot take a write now (no room, read-only)
  held_elsewhere,  // another running copy of the program holds the saved game
};

// A cheap look at the file system of the data folder (free space for an
// unprivileged user, read-only mount); free_bytes is empty when the system
// could not say.
struct FolderSpace {
  std::optional<std::uint64_t> free_bytes;
  bool read_only = false;
};

// What the look allows to say: room, no room, or only a real write can tell.
enum class SpaceVerdict { room, no_room, write_test };

// With this much free, the engine's commits (a few pages each) surely fit:
// no write test is needed, so a healthy disk is never written to by a check.
inline constexpr std::uint64_t ample_free_bytes = std::uint64_t{1024} * 1024;

// What a periodic write test writes: a few commits' worth, far less than the
// start-up check, so that it cannot itself take the engine's last room.
inline constexpr std::uint64_t running_check_bytes = std::uint64_t{64} * 1024;

// Seconds between two looks at the folder while the window is open: a draw
// saved just after the disk filled is shown as unsaved at most this late.
inline constexpr unsigned save_check_interval_seconds = 3;

SpaceVerdict judge_space(const FolderSpace& space);

// Whether the folder takes writes: the look's verdict, and the real write
// test (true when it succeeded) only where the look cannot tell.
template <typename WriteTest>
bool takes_writes(const FolderSpace& space, WriteTest&& write_test) {
  switch (judge_space(space)) {
    case SpaceVerdict::room:
      return true;
    case SpaceVerdict::no_room:
      return false;
    case SpaceVerdict::write_test:
      break;
  }
  return write_test();
}

// The status over one run. A window that found the saved game held by
// another copy at its start stays so for its whole life: taking the game
// over later would overwrite the other window's game with its own. Any
// other window moves between saving and disk_full with each check.
class SaveWatch {
 public:
  explicit SaveWatch(bool holds_game)
      : status_(holds_game ? SaveStatus::saving : SaveStatus::held_elsewhere) {}

  SaveStatus status() const { return status_; }
  // Whether the folder needs looking at: not by a window that never saves.
  bool watching() const { return status_ != SaveStatus::held_elsewhere; }
  // The outcome of one check: the new status when it changed (which the page
  // is then told), nothing otherwise.
  std::optional<SaveStatus> observe(bool writable);

 private:
  SaveStatus status_;
};

}  // namespace murbo
