#pragma once

#include <webkit2/webkit2.h>

#include "core/app_context.hpp"

namespace murbo::gtk {

// Answers every request for the asset scheme from the context's store through
// serve_asset: status, Content-Type, Access-Control-Allow-Origin and, for
// documents, the Content-Security-Policy header. `context` must outlive
// `web_context`'s use of the scheme (it lives for the whole run).
void register_asset_scheme(WebKitWebContext* web_context, const AppContext& context);

}  // namespace murbo::gtk
