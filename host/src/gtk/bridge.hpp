#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/token.hpp"
#include "core/app_context.hpp"
#include "gtk/host_window.hpp"

namespace murbo::gtk {

// Sets up the page bridge for the run with the run's token (drawn with
// draw_token_bytes before any web view exists): registers the bridge's scheme
// on the web context, the fallback message channel and the injected script on
// the content manager, and ties full screen to the window. Everything it
// keeps lives as long as the web view. Throws std::runtime_error when the
// message channel cannot be registered.
void install_bridge(const HostWindow& host, const AppContext& context, bridge::BridgeToken token);

// 16 bytes from getrandom(2). Throws std::runtime_error if the kernel has
// none to give.
std::array<std::uint8_t, bridge::BridgeToken::byte_count> draw_token_bytes();

// "scheme://host[:port]" of an absolute address; "null" when it has none.
std::string origin_of(std::string_view uri);

}  // namespace murbo::gtk
