#include "bridge/request.hpp"

namespace murbo::bridge {
namespace {

// The script's requests are shallow; anything deeper is not one of them.
constexpr int max_depth = 32;
constexpr std::size_t max_operation_length = 128;

// Nesting depth of a JSON text, counting brackets outside strings.
bool within_depth(std::string_view body) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      if (++depth > max_depth) return false;
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return true;
}

std::optional<std::uint32_t> callback_id(const nlohmann::json& value) {
  if (!value.is_number_unsigned()) return std::nullopt;
  const auto number = value.get<std::uint64_t>();
  if (number > 0xFFFFFFFFu) return std::nullopt;
  return static_cast<std::uint32_t>(number);
}

}  // namespace

ParsedRequest parse_bridge_request(std::string_view body) {
  if (body.size() > max_body_size) {
    return RequestError{"malformed bridge request: body larger than 64 KiB", {}, {}};
  }
  if (!within_depth(body)) {
    return RequestError{"malformed bridge request: nested deeper than 32 levels", {}, {}};
  }
  nlohmann::json root = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (root.is_discarded()) {
    return RequestError{"malformed bridge request: body is not valid JSON", {}, {}};
  }
  if (!root.is_object()) {
    return RequestError{"malformed bridge request: body is not a JSON object", {}, {}};
  }

  RequestError fault;
  if (const auto token = root.find("token"); token != root.end() && token->is_string()) {
    fault.token = token->get<std::string>();
  }
  if (const auto error = root.find("error"); error != root.end()) fault.error = callback_id(*error);
  const auto refuse = [&](std::string reason) {
    fault.message = "malformed bridge request: " + std::move(reason);
    return fault;
  };

  if (!fault.token) return refuse("`token` is missing or not a string");
  BridgeRequest request;
  request.token = *fault.token;

  const auto operation = root.find("operation");
  if (operation == root.end() || !operation->is_string()) {
    return refuse("`operation` is missing or not a string");
  }
  request.operation = operation->get<std::string>();
  if (request.operation.empty() || request.operation.size() > max_operation_length) {
    return refuse("`operation` must be 1 to 128 characters long");
  }

  const auto callback = root.find("callback");
  const auto error = root.find("error");
  if (callback == root.end() || !callback_id(*callback)) {
    return refuse("`callback` is missing or not an unsigned 32-bit integer");
  }
  if (error == root.end() || !fault.error) {
    return refuse("`error` is missing or not an unsigned 32-bit integer");
  }
  request.callback = *callback_id(*callback);
  request.error = *fault.error;

  const auto args = root.find("args");
  if (args == root.end() || !args->is_object()) {
    return refuse("`args` of " + request.operation + " is missing or not an object");
  }
  request.args = std::move(*args);
  return request;
}

}  // namespace murbo::bridge
