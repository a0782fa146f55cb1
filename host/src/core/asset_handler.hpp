#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ascii.hpp"
#include "core/asset_store.hpp"
#include "core/http.hpp"

namespace murbo {

inline constexpr std::string_view asset_scheme = "murbo";
inline constexpr std::string_view asset_authority = "localhost";
// What every request address handled by serve_asset begins with.
inline constexpr std::string_view asset_prefix = "murbo://localhost";

struct Response {
  int status = 0;
  HeaderList headers;
  std::vector<std::uint8_t> body;
};

// Answers one request of the web view from the store. `url` may be any
// bytes: an address not under asset_prefix serves the document. Headers:
// Content-Type, Content-Security-Policy (documents only, composed from
// `configured_policy` and the store's hashes), Access-Control-Allow-Origin
// (`page_origin`). Status 500 with a text/plain body only when not even
// "/index.html" is in the store. Never throws except std::bad_alloc.
Response serve_asset(const AssetStore& store, std::string_view url, std::string_view page_origin,
                     std::string_view configured_policy);

// The steps before lookup, exposed for tests and the fuzz target.
// Path of `url` (cut at "?"/"#", prefix removed, one trailing "/" removed,
// percent-decoded with invalid UTF-8 replaced by U+FFFD).
std::string request_path(std::string_view url);
// "index.html" for an empty path, else the path without its leading "/".
std::string request_name(std::string_view path);
// percent_decode (core/ascii.hpp) is the step between the two.
// Rooted key with "/" separators; splits at "/" or "\", drops empty and "."
// components, keeps "..".
std::string asset_key(std::string_view name);

}  // namespace murbo
