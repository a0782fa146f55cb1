#include "bridge/save_status.hpp"

#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

namespace murbo::bridge {
namespace {

// @NAME@ marks take JSON literals, as in the bridge's own script. Nothing
// the page can replace later (JSON, the event constructor) is used
// unguarded: both are taken up front.
constexpr std::string_view script_template = R"JS((function () {
  'use strict';
  const GLOBAL = @GLOBAL@;
  if (Object.prototype.hasOwnProperty.call(window, GLOBAL)) return;

  const RECEIVER = @RECEIVER@;
  const EVENT = @EVENT@;
  const MEMBER = @MEMBER@;
  const CHANNEL = @CHANNEL@;
  const NAMES = @NAMES@;

  const define = Object.defineProperty;
  const parse = JSON.parse;
  const EventCtor = Event;
  const dispatch = Function.prototype.call.bind(EventTarget.prototype.dispatchEvent);

  let status = @INITIAL@;

  // Each store of the game (the page's save) is told to the host, which then
  // proves that it reached the disk and says so through the status. Only a
  // store that the storage took is told: a refused one throws to the page,
  // which shows the failure itself.
  const SAVE_KEY = @SAVE_KEY@;
  const NOTICE = @NOTICE@;
  const apply = Reflect.apply;
  const toText = String;
  const call = Function.prototype.call.bind(Function.prototype.call);
  function noticePost() {
    try {
      if (CHANNEL === 'webkit') {
        const handler = window.webkit.messageHandlers[NOTICE];
        const post = handler.postMessage;
        return (text) => call(post, handler, text);
      }
      const webview = window.chrome.webview;
      const post = webview.postMessage;
      return (text) => call(post, webview, { [NOTICE]: text });
    } catch (e) {
      return null;
    }
  }
  const tellSaved = noticePost();
  let storage = null;
  try {
    storage = window.localStorage;
  } catch (e) {
    // No storage: the page's own writes fail, and it says so.
  }
  const proto = typeof Storage === 'function' ? Storage.prototype : null;
  const setItem = proto ? proto.setItem : null;
  if (tellSaved && storage && typeof setItem === 'function') {
    define(proto, 'setItem', {
      writable: true,
      configurable: true,
      enumerable: true,
      value: {
        setItem(key, value) {
          const result = apply(setItem, this, arguments);
          if (this === storage && toText(key) === SAVE_KEY) {
            try {
              tellSaved(toText(value));
            } catch (e) {
              // Not told: the host's deadline for it never starts, the note stays as it is.
            }
          }
          return result;
        },
      }.setItem,
    });
  }

  function update(message) {
    if (message === null || typeof message !== 'object') return false;
    const next = message[MEMBER];
    if (typeof next !== 'string' || NAMES.indexOf(next) < 0) return false;
    if (next !== status) {
      status = next;
      dispatch(window, new EventCtor(EVENT));
    }
    return true;
  }

  const fixed = { writable: false, configurable: false, enumerable: false };
  define(window, GLOBAL, {
    ...fixed,
    value: Object.freeze({
      status() {
        return status;
      },
    }),
  });
  define(window, RECEIVER, {
    ...fixed,
    value: function (text) {
      try {
        return update(parse(String(text)));
      } catch (e) {
        return false;
      }
    },
  });
  if (CHANNEL === 'webview2') {
    try {
      // Posted as JSON, the message arrives as an object; the bridge's
      // answers arrive as strings and are not ours.
      window.chrome.webview.addEventListener('message', (event) => update(event.data));
    } catch (e) {
      // No message channel: the page keeps the status it started with.
    }
  }
})();
)JS";

}  // namespace

std::string_view save_status_name(SaveStatus status) {
  switch (status) {
    case SaveStatus::saving:
      return "saving";
    case SaveStatus::disk_full:
      return "full";
    case SaveStatus::held_elsewhere:
      return "held";
  }
  return "saving";
}

std::string save_status_message(SaveStatus status) {
  return nlohmann::json{{std::string(save_status_member), std::string(save_status_name(status))}}
      .dump();
}

std::optional<std::string> save_notice_text(std::string_view json) {
  const nlohmann::json message = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
  if (!message.is_object() || message.size() != 1) return std::nullopt;
  const auto found = message.find(std::string(save_notice_name));
  if (found == message.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

std::string save_status_script(SaveStatus initial, FallbackChannel channel) {
  nlohmann::json names = nlohmann::json::array();
  for (const SaveStatus each :
       {SaveStatus::saving, SaveStatus::disk_full, SaveStatus::held_elsewhere}) {
    names.push_back(std::string(save_status_name(each)));
  }
  const std::vector<std::pair<std::string_view, std::string>> values = {
      {"@GLOBAL@", json_string_literal(save_status_global)},
      {"@RECEIVER@", json_string_literal(save_status_receiver)},
      {"@EVENT@", json_string_literal(save_status_event)},
      {"@MEMBER@", json_string_literal(save_status_member)},
      {"@CHANNEL@",
       json_string_literal(channel == FallbackChannel::webkit_message_handler ? "webkit"
                                                                              : "webview2")},
      {"@NAMES@", names.dump()},
      {"@INITIAL@", json_string_literal(save_status_name(initial))},
      {"@SAVE_KEY@", json_string_literal(saved_game_key)},
      {"@NOTICE@", json_string_literal(save_notice_name)},
  };
  return fill_marks(script_template, values);
}

}  // namespace murbo::bridge
