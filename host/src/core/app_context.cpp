#include "core/app_context.hpp"

#include <stdexcept>

#include "core/asset_handler.hpp"
#include "core/csp.hpp"

namespace murbo {

AppContext make_app_context(TargetPlatform platform, const AssetStore& assets) {
  AppContext context;
  context.identity = app_identity();
  context.main_window = main_window_definition();
  context.main_window.title = context.identity.product_name;
  context.policy = std::string(page_policy);
  context.asset_scheme = std::string(asset_scheme);
  context.asset_prefix = std::string(asset_prefix);
  context.bridge_scheme = "ipc";
  if (platform == TargetPlatform::windows) {
    // WebView2 only routes custom schemes reliably as plain-HTTP origins
    // under the loopback domain; the glue rewrites them to asset_prefix.
    context.page_origin = "http://murbo.localhost";
    context.bridge_endpoint = "http://ipc.localhost/";
  } else {
    context.page_origin = std::string(asset_prefix);
    context.bridge_endpoint = "ipc://localhost/";
  }
  context.start_url = context.page_origin + "/" + context.main_window.page;
  context.data_folder_name = context.identity.identifier;
  context.assets = &assets;
  if (context.main_window.page.empty()) throw std::runtime_error("main window has no page");
  return context;
}

}  // namespace murbo
