#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "bridge/injected_script.hpp"
#include "core/save_watch.hpp"

namespace murbo::bridge {

// How the page learns whether its saves reach the disk. A script of its own,
// run at document start beside the bridge's, keeps the host's latest word
// and gives it to the page:
//   __HOST_SAVE__.status()   "saving", "full" or "held"
//   a "hostsavestatus" event on window whenever it changes.
// The host speaks in one JSON message, {"murboSaveStatus":"full"}: through
// WebView2's PostWebMessageAsJson, or handed as text to the receiver
// function below (WebKitGTK).
inline constexpr std::string_view save_status_global = "__HOST_SAVE__";
inline constexpr std::string_view save_status_receiver = "__MURBO_SAVE_STATUS__";
inline constexpr std::string_view save_status_event = "hostsavestatus";
inline constexpr std::string_view save_status_member = "murboSaveStatus";

// The other way, the page's saves: the script tells the host of each store
// of the saved game, with the stored text. WebKitGTK: through the script
// message handler of this name, the text as a string. WebView2: posted as
// the JSON object {"murboSaved": text}, apart from the bridge's string
// messages.
inline constexpr std::string_view saved_game_key = "web-bingo-v1";
inline constexpr std::string_view save_notice_name = "murboSaved";

// The stored text of a WebView2 save notice; nothing for any other message.
std::optional<std::string> save_notice_text(std::string_view json);

// "saving", "full", "held": the page's names.
std::string_view save_status_name(SaveStatus status);

// The message that tells the page `status`.
std::string save_status_message(SaveStatus status);

// The document-start script, with the status known when the document is
// made (a document made later starts from the status of that moment only if
// the host tells it again, which it does at each load).
std::string save_status_script(SaveStatus initial, FallbackChannel channel);

}  // namespace murbo::bridge
