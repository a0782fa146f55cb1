#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace murbo::bridge {

// The injected script's requests are a few hundred bytes; a body larger than
// this is not one of them.
inline constexpr std::size_t max_body_size = std::size_t{64} * 1024;

// One request as the injected script sends it: a JSON object
// {"operation": text, "args": object, "callback": u32, "error": u32, "token": text}.
struct BridgeRequest {
  std::string operation;
  nlohmann::json args = nlohmann::json::object();
  std::uint32_t callback = 0;  // run with the result
  std::uint32_t error = 0;     // run with the failure text
  std::string token;
};

// A body that is not a well-formed request. Whatever could be read is kept,
// so the router can still check the token and name the fault to the sender.
struct RequestError {
  std::string message;                 // names the field and what is wrong
  std::optional<std::string> token;    // when "token" was a string
  std::optional<std::uint32_t> error;  // when "error" was a valid id
};

using ParsedRequest = std::variant<BridgeRequest, RequestError>;

// Never throws except std::bad_alloc. Nesting depth and size are bounded.
ParsedRequest parse_bridge_request(std::string_view body);

}  // namespace murbo::bridge
