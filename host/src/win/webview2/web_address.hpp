#pragma once

// The text side of WebView2's requests: the page's addresses as the web view
// presents them on Windows, how they become the asset handler's, and the
// header text of every answer. Kept free of Windows headers so it is tested
// natively as well; the bridge's requests and answers are the bridge
// transport's (bridge/transport.hpp).

#include <optional>
#include <string>
#include <string_view>

#include "core/app_context.hpp"
#include "core/http.hpp"

namespace murbo::win {

// Addresses as the web view presents them on Windows.
struct WebOrigins {
  std::string page;          // "http://murbo.localhost"
  std::string asset_prefix;  // "murbo://localhost": what serve_asset expects
  std::string bridge;        // "http://ipc.localhost"
};

// The three origins of `context` (made for TargetPlatform::windows).
WebOrigins origins_of(const AppContext& context);

enum class RequestTarget { page, bridge, other };

// Which of our two hosts `url` is for. Scheme and host compare without case
// (the engine hands them over lower-cased, but a filter match says nothing
// about case); anything after the origin must start with "/", "?" or "#".
RequestTarget classify_request(std::string_view url, const WebOrigins& origins);

// "http://murbo.localhost/<rest>" -> "murbo://localhost/<rest>"; nullopt for
// any other origin. The rest is passed on untouched (the handler decodes it).
std::optional<std::string> asset_url_for(std::string_view url, const WebOrigins& origins);

// "Name: value" lines joined by CRLF, as CreateWebResourceResponse takes
// them. CR, LF and NUL are dropped from names and values so no header can
// smuggle in another.
std::string format_headers(const HeaderList& headers);

}  // namespace murbo::win
