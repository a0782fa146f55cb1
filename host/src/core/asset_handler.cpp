#include "core/asset_handler.hpp"

#include <array>
#include <optional>

#include "core/ascii.hpp"
#include "core/csp.hpp"
#include "core/media_type.hpp"

namespace murbo {

namespace {

// Keeps valid UTF-8 and replaces each maximal ill-formed subpart with U+FFFD,
// the way the Unicode standard recommends.
std::string utf8_lossy(std::string_view bytes) {
  constexpr std::string_view replacement = "\xef\xbf\xbd";
  std::string text;
  text.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      text.push_back(bytes[i]);
      ++i;
      continue;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
      length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
      length = 3;
      if (lead == 0xe0) low = 0xa0;
      if (lead == 0xed) high = 0x9f;  // no surrogates
    } else if (lead >= 0xf0 && lead <= 0xf4) {
      length = 4;
      if (lead == 0xf0) low = 0x90;
      if (lead == 0xf4) high = 0x8f;  // nothing above U+10FFFF
    } else {
      text += replacement;
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    std::size_t seen = 1;
    while (seen < length && end < bytes.size()) {
      const auto next = static_cast<unsigned char>(bytes[end]);
      if (next < low || next > high) break;
      low = 0x80;
      high = 0xbf;
      ++end;
      ++seen;
    }
    if (seen == length) {
      text.append(bytes.substr(i, length));
    } else {
      text += replacement;
    }
    i = end;
  }
  return text;
}

bool ends_with(std::string_view text, std::string_view suffix) { return text.ends_with(suffix); }

void append_bytes(std::vector<std::uint8_t>& body, std::string_view text) {
  body.insert(body.end(), text.begin(), text.end());
}

}  // namespace

std::string request_path(std::string_view url) {
  const std::string_view address = url.substr(0, url.find_first_of("?#"));
  std::string_view path;
  if (address.starts_with(asset_prefix)) path = address.substr(asset_prefix.size());
  if (path.ends_with('/')) path.remove_suffix(1);
  return utf8_lossy(percent_decode(path));
}

std::string request_name(std::string_view path) {
  if (path.empty()) return "index.html";
  if (path.starts_with('/')) path.remove_prefix(1);
  return std::string(path);
}

std::string asset_key(std::string_view name) {
  std::string key;
  key.reserve(name.size() + 1);
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view component = name.substr(start, end - start);
    if (!component.empty() && component != ".") {
      key += '/';
      key += component;
    }
    start = end + 1;
  }
  if (key.empty()) key.push_back('/');
  return key;
}

Response serve_asset(const AssetStore& store, std::string_view url, std::string_view page_origin,
                     std::string_view configured_policy) {
  const std::string name = request_name(request_path(url));

  const std::array<std::string, 4> candidates = {asset_key(name), asset_key(name + ".html"),
                                                 asset_key(name + "/index.html"), "/index.html"};
  for (const std::string& key : candidates) {
    std::optional<std::vector<std::uint8_t>> body = store.lookup(key);
    if (!body) continue;
    Response response;
    response.status = 200;
    response.headers.emplace_back("Content-Type", std::string(media_type_for(name, *body)));
    if (ends_with(key, ".html")) {
      const std::vector<HashSource> hashes = store.hash_sources_for(key);
      response.headers.emplace_back("Content-Security-Policy",
                                    compose_csp(configured_policy, hashes));
    }
    response.headers.emplace_back("Access-Control-Allow-Origin", std::string(page_origin));
    response.body = std::move(*body);
    return response;
  }

  Response missing;
  missing.status = 500;
  missing.headers.emplace_back("Content-Type", "text/plain");
  missing.headers.emplace_back("Access-Control-Allow-Origin", std::string(page_origin));
  append_bytes(missing.body, "asset not found: ");
  append_bytes(missing.body, name);
  return missing;
}

}  // namespace murbo
