// Prints {"token": …, "script": …} for a fixed test token, so the script's
// tests can run it in a real JavaScript engine. Argument: "webkit" or "webview2".
#include <array>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string_view>

#include "bridge/injected_script.hpp"
#include "bridge/token.hpp"

int main(int argc, char** argv) {
  using namespace murbo::bridge;
  const bool webview2 = argc > 1 && std::string_view(argv[1]) == "webview2";
  std::array<std::uint8_t, BridgeToken::byte_count> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 29 + 7);
  const BridgeToken token(bytes);
  const std::string script = injected_script({
      .token = token.text(),
      .endpoint_base = webview2 ? "http://ipc.localhost/" : "ipc://localhost/",
      .channel = webview2 ? FallbackChannel::webview2_post_message
                          : FallbackChannel::webkit_message_handler,
  });
  std::cout << nlohmann::json{{"token", token.text()}, {"script", script}}.dump() << '\n';
}
