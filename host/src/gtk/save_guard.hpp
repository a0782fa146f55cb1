#pragma once

#include <memory>
#include <string>

#include "core/save_watch.hpp"
#include "gtk/host_window.hpp"

namespace murbo::gtk {

// Keeps a call from being lost without a word, in two ways.
//
// Two windows on one data folder: only the window that holds the game's
// lock (game_lock.hpp) saves. Any other runs as usual, but its page is told
// that it cannot save, and never writes the game: the first window's game
// is never overwritten by another's.
//
// A disk that fails during a game: the engine takes the page's writes into
// memory and reports nothing. So a window that holds the game proves each
// save of the page (a synced write in its folder, and the saved text read
// back from the engine's database on the disk), and looks at its folder
// every few seconds besides (its free space, and a small real write when
// that is low or a save failed), and tells the page when its saves stop
// reaching the disk and when they reach it again. The disk work runs off
// the main thread; what it finds is told on the main thread.
class SaveGuard {
 public:
  // For the data folder `folder`, in a window that holds the game's lock
  // (`holds_game`) or not.
  SaveGuard(std::string folder, bool holds_game);
  ~SaveGuard();
  SaveGuard(const SaveGuard&) = delete;
  SaveGuard& operator=(const SaveGuard&) = delete;

  SaveStatus status() const;

  // Before the first load: adds the page's save-status script to the
  // content manager and, in a window that holds the game, starts looking at
  // the folder. Each change is told to the page at once, and again at each
  // finished load, since a new document starts from the status of the run's
  // start. Stops by itself when the web view goes.
  //
  // At each save of the page (its script tells of each), the folder must
  // take a synced write and the engine's store under it (the local-storage
  // database of `page_origin`) must hold the saved text within a moment;
  // the page is told when either fails, within a second of the save.
  void attach(const HostWindow& host, const std::string& page_origin);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace murbo::gtk
