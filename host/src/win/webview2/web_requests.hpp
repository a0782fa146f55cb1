#pragma once

// The platform-free half of the WebView2 glue: which host a request is for,
// how its address becomes the asset handler's, and how answers are written
// out. Kept free of Windows headers so it is tested natively as well.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/router.hpp"

namespace murbo::win {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Addresses as the web view presents them on Windows.
struct WebOrigins {
  std::string page;          // "http://murbo.localhost"
  std::string asset_prefix;  // "murbo://localhost": what serve_asset expects
  std::string bridge;        // "http://ipc.localhost"
};

enum class RequestTarget { page, bridge, other };

// Which of our two hosts `url` is for. Scheme and host compare without case
// (the engine hands them over lower-cased, but a filter match says nothing
// about case); anything after the origin must start with "/", "?" or "#".
RequestTarget classify_request(std::string_view url, const WebOrigins& origins);

// "http://murbo.localhost/<rest>" -> "murbo://localhost/<rest>"; nullopt for
// any other origin. The rest is passed on untouched (the handler decodes it).
std::optional<std::string> asset_url_for(std::string_view url, const WebOrigins& origins);

// The operation named by a bridge address ("http://ipc.localhost/<op>?…"),
// percent-decoded; empty when the address names none.
std::string bridge_operation_for(std::string_view url, const WebOrigins& origins);

// "scheme://host[:port]" of an absolute address, lower-cased; empty when the
// address has no authority (about:blank, data:, garbage).
std::string origin_of(std::string_view url);

// The origin a bridge request came from: its Origin header when it has one
// ("null" gives empty), else the origin of its Referer, else empty. Empty is
// an origin no grant admits.
std::string request_origin(const std::optional<std::string>& origin_header,
                           const std::optional<std::string>& referer_header);

// "Name: value" lines joined by CRLF, as CreateWebResourceResponse takes
// them. CR, LF and NUL are dropped from names and values so no header can
// smuggle in another.
std::string format_headers(const HeaderList& headers);

// The reason phrase for a status code ("OK", "Not Found", …); a status
// without one of its own gets its class's ("Client Error", …), so no answer
// goes out without a phrase.
std::string_view reason_phrase(int status);

// A full HTTP answer for the web view.
struct HttpAnswer {
  int status = 200;
  HeaderList headers;
  std::string body;
};

// The answer to a bridge request that the router resolved or refused: the
// router's message as the body (which the injected script matches to its
// callbacks), 200 for a result, 400 for a failure. Readable by the page
// origin only. Not for dropped requests, which get no answer at all.
HttpAnswer bridge_http_answer(const bridge::Answer& answer, std::string_view page_origin);

// The answer to a CORS preflight for the bridge endpoint.
HttpAnswer bridge_preflight_answer(std::string_view page_origin);

// A bridge POST that reached the host without its body: an engine defect
// loses the body of some cross-origin POSTs, which is exactly ours (page
// origin to bridge origin). The status tells the injected script to resend
// by the message channel; the answer carries nothing else.
HttpAnswer bridge_body_missing_answer(std::string_view page_origin);

// Any other method on the bridge endpoint.
HttpAnswer bridge_method_not_allowed(std::string_view page_origin);

// The JSON text posted back to a document that asked through the fallback
// channel: the router's message as one JSON string value, so the page
// receives it as text and parses it itself. nullopt for a dropped request
// or one that named no callback.
std::optional<std::string> fallback_answer_json(const bridge::Answer& answer);

}  // namespace murbo::win
