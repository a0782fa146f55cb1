#pragma once

#include "bridge/token.hpp"
#include "core/app_context.hpp"
#include "gtk/host_window.hpp"

namespace murbo::gtk {

// Sets up the page bridge for the run with the run's token (drawn before any
// web view exists): registers the bridge's scheme on the web context, the
// fallback message channel and the injected script on the content manager,
// and ties full screen to the window. Everything it keeps lives as long as
// the web view. Throws std::runtime_error when the message channel cannot be
// registered.
void install_bridge(const HostWindow& host, const AppContext& context, bridge::BridgeToken token);

}  // namespace murbo::gtk
