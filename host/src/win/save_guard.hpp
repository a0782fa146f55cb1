#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "core/save_watch.hpp"
#include "win/win_handles.hpp"
#include "win/window_tasks.hpp"

namespace murbo::win {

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
