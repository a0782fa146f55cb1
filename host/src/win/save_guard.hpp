#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "core/save_watch.hpp"
#include "win/win_handles.hpp"
#include "win/window_tasks.hpp"

namespace murbo::win {

// The file in the data folder that the window holding the game keeps open.
inline constexpr const wchar_t* game_lock_name = L"game.lock";

// Which window has the saved game. The first window opens the lock file with
// no sharing and keeps it open for its life; the system closes it when the
// process ends, however it ends. A later window that finds it open runs as
// usual, but its page is told that it cannot save, and never writes the
// game: the runtime shares one profile between the two, so a write of the
// second window's game would replace the first's at once.
class SaveGuard {
 public:
  // Opens the lock file in `folder`, which exists. One that cannot be made
  // for another reason (a file system that refuses it) counts as taken
  // here: the window saves as it always did.
  explicit SaveGuard(const std::wstring& folder);

  // held_elsewhere, or saving for the window that holds the game.
  SaveStatus status() const { return status_; }

 private:
  struct CloseFile {
    void operator()(HANDLE file) const { ::CloseHandle(file); }
  };
  std::unique_ptr<void, CloseFile> lock_;
  SaveStatus status_ = SaveStatus::saving;
};

// A window that holds the game proves each save of the page by a synced
// write of a small file in its folder (the runtime's own store is not ours
// to read), and looks at the folder every few seconds besides (free space
// and the volume's read-only mark, and a small real write when space is low
// or a save failed). The disk work runs off the window's thread; each
// change is told on the window's thread. The engine takes the page's writes
// on a failing disk without a word, so this is how the page learns of it.
// Declare it after what `tell` uses: its destructor stops the looks and
// waits for one under way.
class FolderWatch {
 public:
  FolderWatch(std::wstring folder, SaveStatus start, WindowTaskQueue& tasks,
              std::function<void(SaveStatus)> tell);
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // The page stored its game; on the window's thread. The page is told
  // within a second when the save is not proved.
  void saved();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace murbo::win
