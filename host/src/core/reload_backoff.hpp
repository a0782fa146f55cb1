#pragma once

#include <cstdint>

namespace murbo {

// Paces the recovery of a web view whose page or engine process died: the
// first reload at once, then, while deaths keep coming within `calm_ms` of
// each other, after a delay that doubles up to `max_delay_ms`, so a page that
// kills its process at every load cannot turn the host into a busy loop.
class ReloadBackoff {
 public:
  static constexpr std::int64_t calm_ms = 10'000;
  static constexpr std::int64_t first_retry_ms = 1'000;
  static constexpr std::int64_t max_delay_ms = 30'000;

  // The delay before reloading for a death at `now_ms` (a monotonic clock).
  std::int64_t next_delay_ms(std::int64_t now_ms);

 private:
  std::int64_t last_death_ms_ = 0;
  std::int64_t delay_ms_ = 0;
  bool died_before_ = false;
};

}  // namespace murbo
