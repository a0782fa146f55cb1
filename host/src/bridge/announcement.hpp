#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace murbo::bridge {

// What the screen reader hears. A script of the host's own, run in a script
// world of its own beside the page, watches the page's status line and the
// reset dialog and posts each new text over a message channel that only that
// world can reach; the host passes what it accepts to the desktop's screen
// reader.
inline constexpr std::string_view announcement_handler = "murboAnnounce";
inline constexpr std::string_view announcement_world = "murbo-announcer";
// Longer than anything the page says (its reset question with its choices is
// about 50 characters), short enough to say in one breath.
inline constexpr std::size_t max_announcement_chars = 200;

// One message of the channel as the engine hands it over.
struct AnnouncementMessage {
  bool is_string = false;     // anything else is not the script's
  std::string_view text;      // UTF-8, when is_string
  std::string_view document;  // address of the document that sent it
};

// The text to speak, or nothing when the message is to be dropped: not a
// string, not from a document of `page_origin`, not valid UTF-8, carrying a
// control character, empty or longer than max_announcement_chars once its
// runs of white space are folded into single spaces (which it returns).
std::optional<std::string> accept_announcement(const AnnouncementMessage& message,
                                               std::string_view page_origin);

// The observer, for the script world announcement_world: once the page has
// loaded it posts the status line's text, then the text after each change of
// it (a text set again is a new call and is posted again), and the reset
// dialog's question, message and choices each time it opens.
std::string announcement_script();

}  // namespace murbo::bridge
