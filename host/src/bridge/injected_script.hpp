#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace murbo::bridge {

// How a document reaches the host when its policy refuses the endpoint.
enum class FallbackChannel {
  webkit_message_handler,  // window.webkit.messageHandlers.<name>.postMessage(text)
  webview2_post_message,   // window.chrome.webview.postMessage(text)
};

// Default names shared by the script and the platform glue.
inline constexpr std::string_view default_message_handler = "murboIpc";
inline constexpr std::string_view default_answer_global = "__MURBO_IPC_ANSWER__";
// The HTTP status with which a host tells the script that a request's body
// never reached it (411 Length Required): the script sends that request, and
// every later one of the document, by the message channel instead.
inline constexpr int resend_by_channel_status = 411;

struct InjectedScriptConfig {
  std::string_view token;          // BridgeToken::text(); caller keeps it alive
  std::string_view endpoint_base;  // "ipc://localhost/" or "http://ipc.localhost/"
  std::string_view window_label = "main";
  std::string_view webview_label = "main";
  FallbackChannel channel = FallbackChannel::webkit_message_handler;
  std::string_view message_handler = default_message_handler;
  // Non-writable global function the host calls with Answer::message() text
  // to answer a request that came through the fallback channel.
  std::string_view answer_global = default_answer_global;
};

// The script run at document start, before the page's own scripts. The token
// appears once, as a constant inside its closure; `__HOST__` never exposes it.
std::string injected_script(const InjectedScriptConfig& config);

// `text` as one JSON string value in plain ASCII (U+2028, U+2029 and every
// other non-ASCII character escaped, stray bytes as U+FFFD): safe inside
// script source, and what WebView2's PostWebMessageAsJson takes for a text
// the page parses itself.
std::string json_string_literal(std::string_view text);

// `script` with each of its @NAME@ marks replaced by the value given for it.
std::string fill_marks(std::string_view script,
                       const std::vector<std::pair<std::string_view, std::string>>& values);

}  // namespace murbo::bridge
