#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "core/save_watch.hpp"
#include "win/win_handles.hpp"
#include "win/window_tasks.hpp"

namespace murbo::win {

// A window that holds the game looks at its folder every few seconds (free
// space and the volume's read-only mark, and a small real write only when
// space is low), off the window's thread, and tells each change on the
// window's thread. The engine takes the page's writes on a full disk
// without a word, so this is how the page learns of it. Declare it after
// what `tell` uses: its destructor stops the looks and waits for one under
// way.
class FolderWatch {
 public:
  FolderWatch(std::wstring folder, SaveStatus start, WindowTaskQueue& tasks,
              std::function<void(SaveStatus)> tell);
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace murbo::win
