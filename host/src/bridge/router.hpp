#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/access_list.hpp"
#include "bridge/operations.hpp"
#include "bridge/request.hpp"
#include "bridge/token.hpp"

namespace murbo::bridge {

struct Answer {
  enum class Kind { drop, resolve, reject };
  Kind kind = Kind::drop;
  std::string json;                     // result value, or the failure text as a JSON string
  std::optional<std::uint32_t> target;  // callback id to run; none when the request named none

  // {"id":<target>,"payload":<json>}: what the document's answer function
  // takes, on every transport. Only for resolve/reject with a target.
  std::string message() const;
};

class Router {
 public:
  // `local_origins`: the page origin(s) this host serves itself.
  Router(BridgeToken token, AccessList access, std::vector<std::string> local_origins);

  // The checks in order: origin, token (mismatch: drop), access list,
  // known operation (bridge/operations.hpp), its arguments, target window;
  // then the operation.
  Answer handle(const BridgeRequest& request, std::string_view origin,
                std::string_view sender_label, WindowOps& windows) const;

  // Parses `body` first. A malformed body with the right token is refused
  // naming the fault; one without it is dropped like any bad token.
  // `address_operation`, when not empty, is the operation named by the
  // request's address; it must agree with the body.
  Answer handle_body(std::string_view body, std::string_view origin, std::string_view sender_label,
                     WindowOps& windows, std::string_view address_operation = {}) const;

  bool is_local(std::string_view origin) const;
  const BridgeToken& token() const { return token_; }

 private:
  BridgeToken token_;
  AccessList access_;
  std::vector<std::string> local_origins_;
};

}  // namespace murbo::bridge
