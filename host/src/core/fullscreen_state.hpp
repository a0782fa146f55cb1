#pragma once

namespace murbo {

enum class FullscreenState { normal, fullscreen };
enum class FullscreenAction { none, enter, leave };

struct FullscreenStep {
  FullscreenAction action;
  FullscreenState next;
  bool operator==(const FullscreenStep&) const = default;
};

// The state table. `same_monitor` matters only for entering while already in
// full screen: on another monitor the window moves there.
constexpr FullscreenStep fullscreen_step(FullscreenState current, bool want,
                                         bool same_monitor = true) {
  if (current == FullscreenState::normal) {
    return want ? FullscreenStep{FullscreenAction::enter, FullscreenState::fullscreen}
                : FullscreenStep{FullscreenAction::none, FullscreenState::normal};
  }
  if (!want) return {FullscreenAction::leave, FullscreenState::normal};
  return {same_monitor ? FullscreenAction::none : FullscreenAction::enter,
          FullscreenState::fullscreen};
}

// The recorded state of one window. The new state is taken at once, before
// the window system has acted, so a query right after a change sees it.
class FullscreenTracker {
 public:
  FullscreenAction request(bool want, bool same_monitor = true) {
    const FullscreenStep step = fullscreen_step(state_, want, same_monitor);
    state_ = step.next;
    return step.action;
  }
  bool is_fullscreen() const { return state_ == FullscreenState::fullscreen; }
  FullscreenState state() const { return state_; }

 private:
  FullscreenState state_ = FullscreenState::normal;
};

}  // namespace murbo
