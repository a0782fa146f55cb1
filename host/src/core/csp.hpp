#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/asset_store.hpp"

namespace murbo {

// The page's configured Content-Security-Policy. connect-src admits the
// bridge endpoint on both platforms (ipc: on Linux, its HTTP origin on Windows).
inline constexpr std::string_view page_policy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data:; connect-src ipc: http://ipc.localhost";

// The policy header for one document: script hashes join script-src and
// style hashes style-src (each gaining 'self' if it lacks it); directives
// with nothing to receive stay as configured. Directives are written in
// their configured order, new ones after, joined by "; ".
std::string compose_csp(std::string_view configured, std::span<const HashSource> hashes);

}  // namespace murbo
