// Arbitrary request addresses against the embedded store. Besides the
// sanitizers, it checks what must hold for every address: the document is
// always there to fall back on, so every answer is a typed 200.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/asset_handler.hpp"
#include "core/asset_store.hpp"
#include "core/csp.hpp"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

bool has_header(const murbo::Response& response, std::string_view name) {
  for (const auto& [key, value] : response.headers) {
    if (key == name && !value.empty()) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view url(reinterpret_cast<const char*>(data), size);
  const murbo::Response response =
      murbo::serve_asset(murbo::embedded_assets(), url, "murbo://localhost", murbo::page_policy);
  require(response.status == 200);
  require(has_header(response, "Content-Type"));
  require(has_header(response, "Access-Control-Allow-Origin"));
  require(!response.body.empty());

  // The key is always rooted and normalised.
  const std::string key = murbo::asset_key(murbo::request_name(murbo::request_path(url)));
  require(!key.empty() && key.front() == '/');
  require(key.find("//") == std::string::npos);
  require(key.find("/./") == std::string::npos && !key.ends_with("/."));
  return 0;
}
