#pragma once

#include <string>

#include "core/asset_store.hpp"
#include "core/identity.hpp"
#include "core/window_definition.hpp"

namespace murbo {

// Which web view the context is made for: the page and bridge addresses
// differ between them.
enum class TargetPlatform { linux_gtk, windows };

// The read-only bundle of build-time settings, built once at start-up.
// The access list of the bridge and the window icon live in their own
// layers (bridge, platform); this holds what is platform-free.
// The bridge global `__HOST__` is always on: each platform installs the
// bridge with the window.
struct AppContext {
  Identity identity;
  WindowDefinition main_window;
  std::string policy;                  // configured Content-Security-Policy
  std::string asset_scheme;            // "murbo"
  std::string asset_prefix;            // "murbo://localhost": what serve_asset expects
  std::string page_origin;             // Access-Control-Allow-Origin of every answer
  std::string start_url;               // page origin + "/" + main window page
  std::string bridge_scheme;           // "ipc"
  std::string bridge_endpoint;         // base of bridge requests, ends with "/"
  std::string data_folder_name;        // the identifier: names the web-view data folder
  const AssetStore* assets = nullptr;  // never null; outlives the context
};

// Throws std::runtime_error if a compiled-in value is malformed.
AppContext make_app_context(TargetPlatform platform, const AssetStore& assets);

}  // namespace murbo
