#include "core/save_watch.hpp"

namespace murbo {

SpaceVerdict judge_space(const FolderSpace& space) {
  if (space.read_only) return SpaceVerdict::no_room;
  // Free space that cannot be read, or is low, says nothing certain: some
  // file systems report less (or more) than they can take.
  if (!space.free_bytes || *space.free_bytes < ample_free_bytes) return SpaceVerdict::write_test;
  return SpaceVerdict::room;
}

ProofResult proof_result(bool synced_write, std::optional<bool> committed) {
  if (!synced_write) return ProofResult::folder_refused;
  return committed.value_or(true) ? ProofResult::on_disk : ProofResult::not_committed;
}

std::optional<SaveStatus> SaveWatch::observe(bool writable) {
  if (!watching()) return std::nullopt;
  folder_writable_ = writable;
  if (writable && latest_ && latest_->proof == Proof::refused) latest_->proof = Proof::proved;
  return settle();
}

std::uint64_t SaveWatch::saved(Clock::time_point now) {
  const std::uint64_t id = next_id_++;
  if (watching()) latest_ = Save{id, now + proof_deadline, Proof::pending};
  return id;
}

std::optional<SaveStatus> SaveWatch::proved(std::uint64_t id, ProofResult result) {
  if (!watching() || !latest_ || latest_->id != id) return std::nullopt;
  switch (result) {
    case ProofResult::on_disk:
      latest_->proof = Proof::proved;
      // The synced write went through: the folder takes writes now.
      folder_writable_ = true;
      break;
    case ProofResult::folder_refused:
      latest_->proof = Proof::refused;
      break;
    case ProofResult::not_committed:
      latest_->proof = Proof::uncommitted;
      break;
  }
  return settle();
}

std::optional<SaveStatus> SaveWatch::expire(Clock::time_point now) {
  if (!watching() || !latest_ || latest_->proof != Proof::pending || now < latest_->deadline) {
    return std::nullopt;
  }
  latest_->proof = Proof::uncommitted;
  return settle();
}

std::optional<SaveWatch::Clock::time_point> SaveWatch::deadline() const {
  if (!watching() || !latest_ || latest_->proof != Proof::pending) return std::nullopt;
  return latest_->deadline;
}

std::optional<std::uint64_t> SaveWatch::awaited_commit() const {
  if (!latest_ || latest_->proof != Proof::uncommitted) return std::nullopt;
  return latest_->id;
}

std::optional<SaveStatus> SaveWatch::settle() {
  if (!watching()) return std::nullopt;
  const bool failed =
      latest_ && (latest_->proof == Proof::refused || latest_->proof == Proof::uncommitted);
  const SaveStatus next = folder_writable_ && !failed ? SaveStatus::saving : SaveStatus::disk_full;
  if (next == status_) return std::nullopt;
  status_ = next;
  return next;
}

}  // namespace murbo
