/*
 * Answers a page request in one pass on the calling thread, with no deferral.
 */
#include "win/webview2/page_server.hpp"

#include "core/asset_handler.hpp"
#include "win/webview2/response.hpp"

namespace murbo::win {

bool serve_page(ICoreWebView2Environment* environment,
                ICoreWebView2WebResourceRequestedEventArgs* args, const std::string& url,
                const AppContext& context, const WebOrigins& origins) {
  const auto asset_url = asset_url_for(url, origins);
  // An address with no rewritten form goes on as an empty one, so the asset handler still produces
  // the response.
  const Response response = serve_asset(*context.assets, asset_url.value_or(std::string()),
                                        context.page_origin, context.policy);
  return put_response(environment, args, response.status, response.headers, response.body.data(),
                      response.body.size());
}

}  // namespace murbo::win
