#pragma once

// What the web view does when one of the engine's processes fails, and when:
// one recovery at a time, paced by the back-off, run from the window's timer
// (or the scheduler a test gives).

#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/reload_backoff.hpp"
#include "win/webview2/webview2_api.hpp"

namespace murbo::win {

enum class RecoveryKind { reload, recreate };

// What a failed process calls for; none for the helpers (GPU, utility, …)
// that the engine restarts itself. Says on standard error what it does.
std::optional<RecoveryKind> recovery_for(COREWEBVIEW2_PROCESS_FAILED_KIND kind);

// Runs `task` after `delay` on the window's thread.
using RecoverySchedule =
    std::function<void(std::chrono::milliseconds delay, std::function<void()> task)>;

class PendingRecovery {
 public:
  // `run` carries out a recovery once it is due. Without `schedule` the
  // timer of the window given to use_timer() paces it.
  PendingRecovery(RecoverySchedule schedule, std::function<void(RecoveryKind)> run);
  PendingRecovery(const PendingRecovery&) = delete;
  PendingRecovery& operator=(const PendingRecovery&) = delete;

  // The window whose WM_TIMER reaches on_timer() (it is watched); nullptr
  // when none is.
  void use_timer(HWND window) { timer_window_ = window; }

  // Asks for a recovery; a second failure before it runs can only make it
  // stronger (a reload becomes a new web view). With no way to wait it runs
  // at once.
  void request(RecoveryKind kind);
  // The window's timer message; true when it was ours.
  bool on_timer(UINT_PTR timer);
  // Forgets the pending recovery and stops its timer.
  void cancel();

 private:
  void due();

  RecoverySchedule schedule_;
  std::function<void(RecoveryKind)> run_;
  HWND timer_window_ = nullptr;
  ReloadBackoff backoff_;
  std::optional<RecoveryKind> pending_;
  // A scheduled task that runs after this object went finds it gone.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace murbo::win
