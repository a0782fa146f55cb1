#pragma once

// The bridge on the wire: a request to the bridge's endpoint as the web view
// hands it over, and what goes back. The platform layers only move these
// bytes between their web view and this module, so both platforms answer
// alike.
//
// Answers to the endpoint:
//   200 application/json  {"id":<callback>,"payload":<result>}
//   400 application/json  {"id":<error>,"payload":"<failure text>"}
//   400 text/plain        the failure text, for a refusal that names no
//                         callback (a malformed body with the right token)
//   411 text/plain        the body never reached the host (none, or an empty
//                         one): the document sends this and every later
//                         request by its message channel
//   204                   a CORS preflight; 405 any method but POST and
//                         OPTIONS; 404 an address outside the endpoint
// A request with a wrong token, or one too large to be the injected script's,
// is held and never answered.

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/router.hpp"
#include "core/http.hpp"

namespace murbo::bridge {

// Held requests are let go of with their document at the latest; this bounds
// what a misbehaving document can pile up meanwhile.
inline constexpr std::size_t max_held_requests = 64;

// A request to the endpoint as the engine presents it.
struct HttpRequest {
  std::string_view method;   // "POST", "OPTIONS", …
  std::string_view address;  // the full address, e.g. "ipc://localhost/window.is_fullscreen"
  std::optional<std::string_view> origin_header;
  std::optional<std::string_view> referer_header;
  // None when the engine handed over no body, or one that could not be read.
  // A platform reads at most max_body_size + 1 bytes: more is refused anyway.
  std::optional<std::string_view> body;
};

struct HttpReply {
  int status = 200;
  std::string_view reason;  // the status's reason phrase
  HeaderList headers;
  std::string body;
};

struct Outcome {
  enum class Kind {
    reply,        // send `reply`
    hold,         // never answer: keep the request until its document is gone
    use_channel,  // send `reply`; the document switches to its message channel
  };
  Kind kind = Kind::hold;
  HttpReply reply;  // empty for hold
};

class Transport {
 public:
  // `endpoint`: the base address of bridge requests, ending with "/".
  // `page_origin`: the only origin that may read the answers.
  // `window_label`: the label of the window whose web view sends them.
  // `router` must outlive the transport.
  Transport(const Router& router, std::string endpoint, std::string page_origin,
            std::string window_label);

  // A request to the endpoint. Runs window operations, so it is called on
  // the window's thread.
  Outcome handle(const HttpRequest& request, WindowOps& windows) const;

  // A request posted by the document at `document_address` through its
  // message channel: the text to hand to the document's answer function,
  // or none when the request gets no answer (a wrong token, or a refusal
  // that names no callback to run).
  std::optional<std::string> handle_message(std::string_view text,
                                            std::string_view document_address,
                                            WindowOps& windows) const;

  const std::string& endpoint() const { return endpoint_; }

 private:
  HttpReply reply(int status, std::string_view content_type, std::string body) const;

  const Router& router_;
  std::string endpoint_;
  std::string page_origin_;
  std::string window_label_;
};

// "scheme://host[:port]" of an absolute address, scheme and host in lower
// case, without user information; "null" (the opaque origin) when the
// address has no authority.
std::string origin_of(std::string_view address);

// Who sent a request: its Origin header when it has one (even "null", the
// browser's word for an opaque origin), else the origin of its Referer, else
// "null". No grant admits "null".
std::string request_origin(std::optional<std::string_view> origin_header,
                           std::optional<std::string_view> referer_header);

// The requests a platform holds unanswered, oldest first, at most
// max_held_requests of them.
template <typename Request>
class HeldRequests {
 public:
  // Keeps `request`; when that makes one too many, hands back the oldest,
  // which the caller ends.
  std::optional<Request> hold(Request request) {
    held_.push_back(std::move(request));
    if (held_.size() <= max_held_requests) return std::nullopt;
    std::optional<Request> oldest(std::move(held_.front()));
    held_.pop_front();
    return oldest;
  }

  // Takes back an oldest request that the caller could not end, as the
  // oldest again.
  void keep_oldest(Request request) { held_.push_front(std::move(request)); }

  // Every held request, for the caller to end; none is held afterwards.
  std::deque<Request> release_all() { return std::exchange(held_, {}); }

  std::size_t size() const { return held_.size(); }

 private:
  std::deque<Request> held_;
};

}  // namespace murbo::bridge
