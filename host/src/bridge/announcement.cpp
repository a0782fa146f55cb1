#include "bridge/announcement.hpp"

#include <cstdint>
#include <utility>
#include <vector>

#include "bridge/injected_script.hpp"

namespace murbo::bridge {
namespace {

// The observer watches mutations rather than comparing texts: the page
// writes its status line only when it has something new to say, and a call
// that happens to read like the one before it is still a new call. One
// callback covers all the changes of one task, so a status line rewritten
// twice in a row says only its last text.
constexpr std::string_view script_template = R"JS((function () {
  'use strict';
  const HANDLER = @HANDLER@;
  let post;
  try {
    const handler = window.webkit.messageHandlers[HANDLER];
    const send = handler.postMessage;
    post = (text) => {
      try {
        send.call(handler, text);
      } catch (e) {
        // The host has gone: nobody to tell.
      }
    };
  } catch (e) {
    return;
  }

  const textOf = (node) => (node ? String(node.textContent).replace(/\s+/g, ' ').trim() : '');
  const say = (text) => {
    if (text) post(text);
  };

  function dialogText(dialog) {
    const parts = [textOf(dialog.querySelector('h2')), textOf(dialog.querySelector('p'))];
    const choices = Array.prototype.map.call(dialog.querySelectorAll('button'), textOf);
    parts.push(choices.filter(Boolean).join('、'));
    return parts.filter(Boolean).join(' ');
  }

  function start() {
    const status = document.getElementById('announcement');
    if (status) {
      say(textOf(status));
      new MutationObserver(() => say(textOf(status))).observe(status, {
        childList: true,
        characterData: true,
        subtree: true,
      });
    }
    const dialog = document.getElementById('reset-dialog');
    if (dialog) {
      let open = dialog.open;
      new MutationObserver(() => {
        if (dialog.open && !open) say(dialogText(dialog));
        open = dialog.open;
      }).observe(dialog, { attributes: true, attributeFilter: ['open'] });
    }
  }

  if (document.readyState === 'complete') start();
  else window.addEventListener('load', start, { once: true });
})();
)JS";

bool is_ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The code point at `at` (advancing it), or nothing for a malformed,
// overlong or surrogate sequence.
std::optional<std::uint32_t> next_code_point(std::string_view text, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  std::uint32_t value = 0;
  if (lead < 0x80) {
    ++at;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    value = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    value = lead & 0x07;
  } else {
    return std::nullopt;
  }
  if (text.size() - at < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    value = (value << 6) | (next & 0x3F);
  }
  constexpr std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return std::nullopt;
  }
  at += length;
  return value;
}

bool is_control(std::uint32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// A document of the page origin: its address is the origin followed by a
// path. "murbo://localhost.example/" and "murbo://localhost@elsewhere/" are
// other origins.
bool from_page_origin(std::string_view document, std::string_view page_origin) {
  return !page_origin.empty() && document.size() > page_origin.size() &&
         document.starts_with(page_origin) && document[page_origin.size()] == '/';
}

}  // namespace

std::optional<std::string> accept_announcement(const AnnouncementMessage& message,
                                               std::string_view page_origin) {
  if (!message.is_string || !from_page_origin(message.document, page_origin)) return std::nullopt;
  const std::string_view text = message.text;
  // No longer text can pass: every character takes at least one byte.
  if (text.size() > 4 * max_announcement_chars + 64) return std::nullopt;
  std::string folded;
  std::size_t chars = 0;
  bool pending_space = false;
  for (std::size_t at = 0; at < text.size();) {
    if (is_ascii_space(text[at])) {
      pending_space = !folded.empty();
      ++at;
      continue;
    }
    const std::size_t begin = at;
    const auto code_point = next_code_point(text, at);
    if (!code_point || is_control(*code_point)) return std::nullopt;
    if (pending_space) {
      folded.push_back(' ');
      ++chars;
      pending_space = false;
    }
    folded.append(text.substr(begin, at - begin));
    if (++chars > max_announcement_chars) return std::nullopt;
  }
  if (folded.empty()) return std::nullopt;
  return folded;
}

std::string announcement_script() {
  const std::vector<std::pair<std::string_view, std::string>> values = {
      {"@HANDLER@", json_string_literal(announcement_handler)},
  };
  return fill_marks(script_template, values);
}

}  // namespace murbo::bridge
