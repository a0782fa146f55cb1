#include "gtk/asset_scheme.hpp"

#include <utility>

#include "core/asset_handler.hpp"
#include "gtk/response.hpp"

namespace murbo::gtk {
namespace {

void answer_asset_request(WebKitURISchemeRequest* request, gpointer user_data) {
  const auto& context = *static_cast<const AppContext*>(user_data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  auto response = serve_asset(*context.assets, uri ? uri : "", context.page_origin, context.policy);
  finish_with_response(request, response.status, response.headers, std::move(response.body));
}

}  // namespace

void register_asset_scheme(WebKitWebContext* web_context, const AppContext& context) {
  webkit_web_context_register_uri_scheme(web_context, context.asset_scheme.c_str(),
                                         answer_asset_request, const_cast<AppContext*>(&context),
                                         nullptr);
  auto* security = webkit_web_context_get_security_manager(web_context);
  // The page origin stays a plain (not secure) one, as on Windows; CORS lets
  // the page fetch from it like from a web server.
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security,
                                                              context.asset_scheme.c_str());
}

}  // namespace murbo::gtk
