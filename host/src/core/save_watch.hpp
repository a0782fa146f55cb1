#pragma once

#include <chrono>
#include <cstddef>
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

// What a proof of one save found. The platform proves a save by a synced
// write of a small file in the data folder and, where it can read the
// engine's store, by finding the saved text committed there.
enum class ProofResult {
  on_disk,         // the folder took a synced write and the text is committed
  folder_refused,  // the synced write failed: no room, a read-only or failing disk
  not_committed,   // the folder takes writes, but the engine's store does not hold the text
};

// What a proof found, from its two checks: the synced write, and the commit
// in the engine's store (nothing where the store cannot be read: the synced
// write is then the whole proof).
ProofResult proof_result(bool synced_write, std::optional<bool> committed);

// Bytes of the synced write at each save: a page, enough that a full disk
// refuses it, too little to take the engine's last room.
inline constexpr std::size_t proof_write_bytes = 4096;

// How long a proof waits for the engine's commit of a save: the engine
// commits its store in batches, measured 0.5 to 0.7 s after the page's
// write, later on a busy machine. A commit later still is found by the next
// look, which then takes the failure back.
inline constexpr std::chrono::milliseconds commit_wait{1500};

// From the page's save to the failure note, if no proof has answered by
// then (a synced write stuck on a slow disk): half a second past the
// commit's wait.
inline constexpr std::chrono::milliseconds proof_deadline{2000};

// The status over one run. A window that found the saved game held by
// another copy at its start stays so for its whole life: taking the game
// over later would overwrite the other window's game with its own. Any
// other window moves between saving and disk_full, with each periodic look
// at its folder and with the proof of each save of the page:
//
//   latest save   folder (look)   status
//   none/proved   takes writes    saving
//   pending       takes writes    saving, until its deadline
//   any           refuses         disk_full
//   refused       (not looked)    disk_full, until a look finds it takes writes
//   uncommitted   takes writes    disk_full, until a later save is proved
//                                 (or a later look finds the text committed)
//
// A save refused by the folder is cleared by a look that finds the folder
// writable again: the page then writes its game anew, and that save is
// proved in turn. A save the engine did not commit is not cleared by a look
// at the folder, which says nothing of the engine's store.
class SaveWatch {
 public:
  using Clock = std::chrono::steady_clock;

  explicit SaveWatch(bool holds_game)
      : status_(holds_game ? SaveStatus::saving : SaveStatus::held_elsewhere) {}

  SaveStatus status() const { return status_; }
  // Whether the folder needs looking at: not by a window that never saves.
  bool watching() const { return status_ != SaveStatus::held_elsewhere; }

  // Each of these returns the new status when it changed (which the page is
  // then told), nothing otherwise.

  // The outcome of one periodic look at the folder.
  std::optional<SaveStatus> observe(bool writable);
  // The page stored its game at `now`: `id` numbers this save, whose proof
  // the platform starts. A later save supersedes the earlier one's proof.
  std::uint64_t saved(Clock::time_point now);
  // The proof of save `id`; that of a superseded save is ignored.
  std::optional<SaveStatus> proved(std::uint64_t id, ProofResult result);
  // The clock reached `now`: a save still unproved at its deadline counts
  // as not on the disk.
  std::optional<SaveStatus> expire(Clock::time_point now);

  // When expire() must be called next: the deadline of an unproved save.
  std::optional<Clock::time_point> deadline() const;
  // Whether a look must make a real write: after a failure, free space and
  // the read-only mark cannot tell (a file system that refuses writes after
  // an error says neither).
  bool write_test_needed() const { return status_ == SaveStatus::disk_full; }
  // The save whose commit a look should read again: one the engine did not
  // commit in time, which may still arrive.
  std::optional<std::uint64_t> awaited_commit() const;

 private:
  enum class Proof { pending, proved, refused, uncommitted };
  struct Save {
    std::uint64_t id = 0;
    Clock::time_point deadline;
    Proof proof = Proof::pending;
  };

  std::optional<SaveStatus> settle();

  SaveStatus status_;
  bool folder_writable_ = true;
  std::optional<Save> latest_;
  std::uint64_t next_id_ = 1;
};

}  // namespace murbo
