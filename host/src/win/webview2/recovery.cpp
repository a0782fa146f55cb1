#include "win/webview2/recovery.hpp"

#include <cstdint>
#include <cstdio>
#include <utility>

namespace murbo::win {
namespace {

// The timer of a pending recovery on the watched window.
constexpr UINT_PTR recovery_timer = 0x4D42;

}  // namespace

std::optional<RecoveryKind> recovery_for(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
      // The page is gone or frozen; the saved game is in its storage, so
      // loading it again brings the game back.
      std::fprintf(stderr, "MURBO BINGO: the page's process failed; reloading\n");
      return RecoveryKind::reload;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
      // The web view is closed for good: only a new environment and
      // controller bring the page back.
      std::fprintf(stderr, "MURBO BINGO: the web view's browser process ended; starting again\n");
      return RecoveryKind::recreate;
    default:
      // Helper processes (GPU, utility, …) the engine restarts itself; the
      // page has no frames of other processes.
      return std::nullopt;
  }
}

PendingRecovery::PendingRecovery(RecoverySchedule schedule, std::function<void(RecoveryKind)> run)
    : schedule_(std::move(schedule)), run_(std::move(run)) {}

void PendingRecovery::request(RecoveryKind kind) {
  if (pending_) {
    if (kind == RecoveryKind::recreate) pending_ = kind;
    return;
  }
  pending_ = kind;
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  const std::int64_t delay = backoff_.next_delay_ms(now.count());
  if (schedule_) {
    schedule_(std::chrono::milliseconds(delay), [this, alive = std::weak_ptr<int>(alive_)] {
      if (alive.lock()) due();
    });
  } else if (!timer_window_ ||
             !SetTimer(timer_window_, recovery_timer, static_cast<UINT>(delay), nullptr)) {
    due();
  }
}

bool PendingRecovery::on_timer(UINT_PTR timer) {
  if (timer != recovery_timer) return false;
  KillTimer(timer_window_, recovery_timer);
  due();
  return true;
}

void PendingRecovery::cancel() {
  if (pending_ && timer_window_) KillTimer(timer_window_, recovery_timer);
  pending_.reset();
}

void PendingRecovery::due() {
  if (!pending_) return;
  const RecoveryKind kind = *pending_;
  pending_.reset();
  run_(kind);
}

}  // namespace murbo::win
