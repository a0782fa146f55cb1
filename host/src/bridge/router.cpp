#include "bridge/router.hpp"

#include <algorithm>
#include <utility>

namespace murbo::bridge {
namespace {

using nlohmann::json;

// Failure texts hold whatever a request named; never let a stray byte throw.
std::string to_json(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

Answer reject(std::optional<std::uint32_t> target, const std::string& text) {
  return {Answer::Kind::reject, to_json(text), target};
}

std::string argument_fault(const BridgeRequest& request, std::string_view name,
                           std::string_view reason) {
  return "invalid argument `" + std::string(name) + "` of " + request.operation + ": " +
         std::string(reason);
}

std::string type_fault(std::string_view expected, const json& got) {
  return "expected " + std::string(expected) + ", got " + std::string(got.type_name());
}

}  // namespace

std::string Answer::message() const {
  // `json` is already JSON text: splice it in rather than re-encode it.
  return "{\"id\":" + std::to_string(target.value_or(0)) +
         ",\"payload\":" + (json.empty() ? std::string("null") : json) + "}";
}

Router::Router(BridgeToken token, AccessList access, std::vector<std::string> local_origins)
    : token_(std::move(token)),
      access_(std::move(access)),
      local_origins_(std::move(local_origins)) {}

bool Router::is_local(std::string_view origin) const {
  return std::find(local_origins_.begin(), local_origins_.end(), origin) != local_origins_.end();
}

Answer Router::handle(const BridgeRequest& request, std::string_view origin,
                      std::string_view sender_label, WindowOps& windows) const {
  // 1. Where the request comes from.
  const bool local = is_local(origin);

  // 2. Only the injected script knows the token; anything else gets silence.
  if (!token_.matches(request.token)) return {};

  // 3. The access list, for this origin and the sending window.
  if (!access_.allows(request.operation, local, sender_label)) {
    return reject(request.error, request.operation + " is not allowed for window `" +
                                     std::string(sender_label) + "` from this origin");
  }

  // 4. Granted but not carried by this host: the same as unknown.
  const Operation* operation = find_operation(request.operation);
  if (!operation) return reject(request.error, "unknown operation " + request.operation);

  // 5. Arguments: the window's label, then the operation's own.
  std::string label(sender_label);
  if (const auto given = request.args.find("label"); given != request.args.end()) {
    if (!given->is_string()) {
      return reject(request.error,
                    argument_fault(request, "label", type_fault("a string", *given)));
    }
    label = given->get<std::string>();
  }
  for (const Argument& argument : operation->arguments) {
    const auto given = request.args.find(argument.name);
    if (given == request.args.end()) {
      if (!argument.required) continue;
      return reject(request.error, argument_fault(request, argument.name,
                                                  "missing required argument (" +
                                                      std::string(describe(argument.type)) + ")"));
    }
    if (!has_type(*given, argument.type)) {
      return reject(request.error, argument_fault(request, argument.name,
                                                  type_fault(describe(argument.type), *given)));
    }
  }

  // 6. The target window.
  if (!windows.has_window(label)) {
    return reject(request.error, request.operation + ": no window has the label `" + label + "`");
  }

  // 7. Carry it out (the caller is on the window's thread).
  return {Answer::Kind::resolve, operation->run(windows, label, request.args), request.callback};
}

Answer Router::handle_body(std::string_view body, std::string_view origin,
                           std::string_view sender_label, WindowOps& windows,
                           std::string_view address_operation) const {
  ParsedRequest parsed = parse_bridge_request(body);
  if (auto* fault = std::get_if<RequestError>(&parsed)) {
    if (!fault->token || !token_.matches(*fault->token)) return {};
    return reject(fault->error, fault->message);
  }
  const auto& request = std::get<BridgeRequest>(parsed);
  if (!address_operation.empty() && address_operation != request.operation &&
      token_.matches(request.token)) {
    return reject(request.error, "malformed bridge request: the address names " +
                                     std::string(address_operation) + " but the body names " +
                                     request.operation);
  }
  return handle(request, origin, sender_label, windows);
}

}  // namespace murbo::bridge
