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
  };
  return fill_marks(script_template, values);
}

}  // namespace murbo::bridge
