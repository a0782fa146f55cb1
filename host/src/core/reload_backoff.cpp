#include "core/reload_backoff.hpp"

#include <algorithm>

namespace murbo {

std::int64_t ReloadBackoff::next_delay_ms(std::int64_t now_ms) {
  if (!died_before_ || now_ms - last_death_ms_ >= calm_ms) {
    delay_ms_ = 0;
  } else {
    delay_ms_ = delay_ms_ == 0 ? first_retry_ms : std::min(delay_ms_ * 2, max_delay_ms);
  }
  died_before_ = true;
  last_death_ms_ = now_ms;
  return delay_ms_;
}

}  // namespace murbo
