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
// A disk that fills during a game: the engine takes the page's writes into
// memory and reports nothing. So a window that holds the game looks at its
// folder every few seconds (its free space, and a small real write only
// when that is low) and tells the page when the folder can no longer take
// writes and when it can again.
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
  void attach(const HostWindow& host);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace murbo::gtk
