#pragma once

#include <array>
#include <cstdint>

#include "bridge/token.hpp"

namespace murbo::gtk {

// The run's bridge token bytes, from getrandom(2). Throws std::runtime_error
// if the kernel has none to give.
std::array<std::uint8_t, bridge::BridgeToken::byte_count> draw_token_bytes();

}  // namespace murbo::gtk
