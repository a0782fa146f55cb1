#include "bridge/transport.hpp"

#include <nlohmann/json.hpp>

#include "bridge/injected_script.hpp"
#include "core/ascii.hpp"

namespace murbo::bridge {
namespace {

bool scheme_char(char c) {
  const char l = ascii_lower(c);
  return (l >= 'a' && l <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

}  // namespace

std::string origin_of(std::string_view address) {
  const auto scheme_end = address.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) return "null";
  const std::string_view scheme = address.substr(0, scheme_end);
  if (ascii_lower(scheme.front()) < 'a' || ascii_lower(scheme.front()) > 'z') return "null";
  for (char c : scheme) {
    if (!scheme_char(c)) return "null";
  }
  const std::size_t host_start = scheme_end + 3;
  std::string_view authority = address.substr(host_start);
  authority = authority.substr(0, authority.find_first_of("/?#\\"));
  // User information never belongs to an origin.
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  if (authority.empty() || authority.front() == ':') return "null";
  for (char c : authority) {
    if (static_cast<unsigned char>(c) <= ' ' || c == '%') return "null";
  }
  std::string origin;
  for (char c : scheme) origin.push_back(ascii_lower(c));
  origin += "://";
  for (char c : authority) origin.push_back(ascii_lower(c));
  return origin;
}

std::string request_origin(std::optional<std::string_view> origin_header,
                           std::optional<std::string_view> referer_header) {
  // The Referer only stands in when the engine exposed no Origin.
  if (origin_header) return origin_of(*origin_header);
  if (referer_header) return origin_of(*referer_header);
  return "null";
}

Transport::Transport(const Router& router, std::string endpoint, std::string page_origin,
                     std::string window_label)
    : router_(router),
      endpoint_(std::move(endpoint)),
      page_origin_(std::move(page_origin)),
      window_label_(std::move(window_label)) {}

HttpReply Transport::reply(int status, std::string_view content_type, std::string body) const {
  HttpReply http{status, reason_phrase(status), {}, std::move(body)};
  if (!content_type.empty()) http.headers.emplace_back("Content-Type", std::string(content_type));
  http.headers.emplace_back("Access-Control-Allow-Origin", page_origin_);
  // Answers depend on the window's state at that moment.
  http.headers.emplace_back("Cache-Control", "no-store");
  return http;
}

Outcome Transport::handle(const HttpRequest& request, WindowOps& windows) const {
  constexpr auto text_type = "text/plain; charset=utf-8";
  if (!starts_with_nocase(request.address, endpoint_)) {
    return {Outcome::Kind::reply, reply(404, text_type, "not a bridge address")};
  }
  if (request.method == "OPTIONS") {
    Outcome preflight{Outcome::Kind::reply, reply(204, "", "")};
    preflight.reply.headers.emplace_back("Access-Control-Allow-Methods", "POST");
    preflight.reply.headers.emplace_back("Access-Control-Allow-Headers", "Content-Type");
    return preflight;
  }
  if (request.method != "POST") {
    Outcome refused{Outcome::Kind::reply,
                    reply(405, text_type, "the bridge takes POST requests only")};
    refused.reply.headers.emplace_back("Allow", "POST, OPTIONS");
    return refused;
  }
  // The script never sends an empty body: an engine lost it on the way.
  if (!request.body || request.body->empty()) {
    return {Outcome::Kind::use_channel, reply(resend_by_channel_status, text_type,
                                              "the request's body did not reach the host")};
  }
  if (request.body->size() > max_body_size) return {};  // not the script's: like a bad token

  // "<endpoint><operation>[?query][#fragment]", the operation percent-encoded.
  std::string_view path = request.address.substr(endpoint_.size());
  path = path.substr(0, path.find_first_of("?#"));
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  const std::string operation = percent_decode(path);

  const std::string origin = request_origin(request.origin_header, request.referer_header);
  const Answer answer =
      router_.handle_body(*request.body, origin, window_label_, windows, operation);
  switch (answer.kind) {
    case Answer::Kind::drop:
      return {};
    case Answer::Kind::resolve:
      return {Outcome::Kind::reply, reply(200, "application/json", answer.message())};
    case Answer::Kind::reject:
      if (answer.target) {
        return {Outcome::Kind::reply, reply(400, "application/json", answer.message())};
      }
      // No callback to address: the failure text alone, which the script
      // hands to the request's own failure callback.
      const auto text = nlohmann::json::parse(answer.json, nullptr, false);
      return {Outcome::Kind::reply,
              reply(400, text_type, text.is_string() ? text.get<std::string>() : answer.json)};
  }
  return {};
}

std::optional<std::string> Transport::handle_message(std::string_view text,
                                                     std::string_view document_address,
                                                     WindowOps& windows) const {
  const Answer answer =
      router_.handle_body(text, origin_of(document_address), window_label_, windows);
  if (answer.kind == Answer::Kind::drop || !answer.target) return std::nullopt;
  return answer.message();
}

}  // namespace murbo::bridge
