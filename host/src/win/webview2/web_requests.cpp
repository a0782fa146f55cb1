#include "win/webview2/web_requests.hpp"

#include <nlohmann/json.hpp>

#include "bridge/injected_script.hpp"
#include "core/asset_handler.hpp"

namespace murbo::win {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (lower(text[i]) != lower(prefix[i])) return false;
  }
  return true;
}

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

HeaderList bridge_headers(std::string_view page_origin, std::string_view content_type) {
  HeaderList headers;
  if (!content_type.empty()) headers.emplace_back("Content-Type", std::string(content_type));
  headers.emplace_back("Access-Control-Allow-Origin", std::string(page_origin));
  // Answers depend on the window's state at that moment.
  headers.emplace_back("Cache-Control", "no-store");
  return headers;
}

}  // namespace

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

std::string bridge_operation_for(std::string_view url, const WebOrigins& origins) {
  auto rest = after_origin(url, origins.bridge);
  if (!rest) return {};
  std::string_view path = *rest;
  path = path.substr(0, path.find_first_of("?#"));
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  return percent_decode(path);
}

std::string origin_of(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) return {};
  for (char c : url.substr(0, scheme_end)) {
    const char l = lower(c);
    const bool ok =
        (l >= 'a' && l <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!ok) return {};
  }
  const std::size_t host_start = scheme_end + 3;
  const std::size_t host_end = url.find_first_of("/?#", host_start);
  std::string_view authority =
      url.substr(host_start, host_end == std::string_view::npos ? url.npos : host_end - host_start);
  // User information never belongs to an origin.
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  if (authority.empty()) return {};
  std::string origin;
  for (char c : url.substr(0, host_start)) origin.push_back(lower(c));
  for (char c : authority) origin.push_back(lower(c));
  return origin;
}

std::string request_origin(const std::optional<std::string>& origin_header,
                           const std::optional<std::string>& referer_header) {
  // An Origin header, even "null" (an opaque origin), is the browser's
  // word; the Referer only stands in when the engine did not expose one.
  if (origin_header) return origin_of(*origin_header);
  if (referer_header) return origin_of(*referer_header);
  return {};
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

std::string_view reason_phrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 411:
      return "Length Required";
    case 500:
      return "Internal Server Error";
    default:
      break;
  }
  if (status >= 100 && status < 200) return "Informational";
  if (status >= 200 && status < 300) return "Success";
  if (status >= 300 && status < 400) return "Redirection";
  if (status >= 400 && status < 500) return "Client Error";
  return "Server Error";
}

HttpAnswer bridge_http_answer(const bridge::Answer& answer, std::string_view page_origin) {
  HttpAnswer http;
  http.status = answer.kind == bridge::Answer::Kind::resolve ? 200 : 400;
  http.headers = bridge_headers(page_origin, "application/json");
  http.body = answer.message();
  return http;
}

HttpAnswer bridge_preflight_answer(std::string_view page_origin) {
  HttpAnswer http;
  http.status = 204;
  http.headers = bridge_headers(page_origin, "");
  http.headers.emplace_back("Access-Control-Allow-Methods", "POST");
  http.headers.emplace_back("Access-Control-Allow-Headers", "Content-Type");
  return http;
}

HttpAnswer bridge_body_missing_answer(std::string_view page_origin) {
  HttpAnswer http;
  http.status = bridge::resend_by_channel_status;
  http.headers = bridge_headers(page_origin, "text/plain");
  http.body = "the request's body did not reach the host";
  return http;
}

HttpAnswer bridge_method_not_allowed(std::string_view page_origin) {
  HttpAnswer http;
  http.status = 405;
  http.headers = bridge_headers(page_origin, "text/plain");
  http.headers.emplace_back("Allow", "POST, OPTIONS");
  http.body = "the bridge takes POST requests only";
  return http;
}

std::optional<std::string> fallback_answer_json(const bridge::Answer& answer) {
  if (answer.kind == bridge::Answer::Kind::drop || !answer.target) return std::nullopt;
  // ensure_ascii keeps U+2028/U+2029 and every other non-ASCII character
  // escaped; replace turns stray bytes into U+FFFD rather than throwing.
  return nlohmann::json(answer.message())
      .dump(-1, ' ', /*ensure_ascii=*/true, nlohmann::json::error_handler_t::replace);
}

}  // namespace murbo::win
