#include "win/webview2/web_address.hpp"

#include "core/ascii.hpp"

namespace murbo::win {
namespace {

// The part of `url` after `origin`, when `url` is exactly that origin
// followed by nothing or by a path, query or fragment.
std::optional<std::string_view> after_origin(std::string_view url, std::string_view origin) {
  if (origin.empty() || !starts_with_nocase(url, origin)) return std::nullopt;
  std::string_view rest = url.substr(origin.size());
  if (!rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#') {
    return std::nullopt;  // "http://murbo.localhost.evil/…" or a port
  }
  return rest;
}

void append_clean(std::string& out, std::string_view text) {
  for (char c : text) {
    if (c != '\r' && c != '\n' && c != '\0') out.push_back(c);
  }
}

}  // namespace

WebOrigins origins_of(const AppContext& context) {
  std::string bridge = context.bridge_endpoint;
  if (!bridge.empty() && bridge.back() == '/') bridge.pop_back();
  return {context.page_origin, context.asset_prefix, bridge};
}

RequestTarget classify_request(std::string_view url, const WebOrigins& origins) {
  if (after_origin(url, origins.page)) return RequestTarget::page;
  if (after_origin(url, origins.bridge)) return RequestTarget::bridge;
  return RequestTarget::other;
}

std::optional<std::string> asset_url_for(std::string_view url, const WebOrigins& origins) {
  const auto rest = after_origin(url, origins.page);
  if (!rest) return std::nullopt;
  std::string rewritten = origins.asset_prefix;
  if (rest->empty() || rest->front() != '/') rewritten.push_back('/');
  rewritten.append(*rest);
  return rewritten;
}

std::string format_headers(const HeaderList& headers) {
  std::string out;
  for (const auto& [name, value] : headers) {
    if (!out.empty()) out += "\r\n";
    append_clean(out, name);
    out += ": ";
    append_clean(out, value);
  }
  return out;
}

}  // namespace murbo::win
