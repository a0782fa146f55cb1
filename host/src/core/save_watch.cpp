#include "core/save_watch.hpp"

namespace murbo {

SpaceVerdict judge_space(const FolderSpace& space) {
  if (space.read_only) return SpaceVerdict::no_room;
  // Free space that cannot be read, or is low, says nothing certain: some
  // file systems report less (or more) than they can take.
  if (!space.free_bytes || *space.free_bytes < ample_free_bytes) return SpaceVerdict::write_test;
  return SpaceVerdict::room;
}

std::optional<SaveStatus> SaveWatch::observe(bool writable) {
  if (!watching()) return std::nullopt;
  const SaveStatus next = writable ? SaveStatus::saving : SaveStatus::disk_full;
  if (next == status_) return std::nullopt;
  status_ = next;
  return next;
}

}  // namespace murbo
