#include "bridge/injected_script.hpp"

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "bridge/operations.hpp"

namespace murbo::bridge {
namespace {

// The script, with @NAME@ marks where the host writes in its values (each
// as a JSON string literal). Everything the page could later replace (fetch,
// JSON, crypto, Promise, the message channel) is taken once, up front, so no
// page code ever sees a request body, and with it the token.
constexpr std::string_view script_template = R"JS((function () {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__HOST__')) return;

  const TOKEN = @TOKEN@;
  const ENDPOINT = @ENDPOINT@;
  const WINDOW_LABEL = @WINDOW_LABEL@;
  const WEBVIEW_LABEL = @WEBVIEW_LABEL@;
  const CHANNEL = @CHANNEL@;
  const HANDLER = @HANDLER@;
  const ANSWER = @ANSWER@;
  const RESEND = @RESEND@;
  // [page method, operation, [argument names]] of every operation.
  const OPERATIONS = @OPERATIONS@;

  const create = Object.create;
  const freeze = Object.freeze;
  const define = Object.defineProperty;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const PromiseCtor = Promise;
  const Uint32 = Uint32Array;
  const randomValues = crypto.getRandomValues.bind(crypto);
  const encode = encodeURIComponent;
  const fetchFn = typeof fetch === 'function' ? fetch.bind(window) : null;
  const responseText = Function.prototype.call.bind(Response.prototype.text);
  const responseOk = Object.getOwnPropertyDescriptor(Response.prototype, 'ok').get;
  const responseStatus = Object.getOwnPropertyDescriptor(Response.prototype, 'status').get;
  const call = Function.prototype.call.bind(Function.prototype.call);
  const then = Function.prototype.call.bind(Promise.prototype.then);
  const keys = Object.keys;

  // The page's own message channel, taken now, before the page can wrap it.
  function channelPost() {
    try {
      if (CHANNEL === 'webkit') {
        const handler = window.webkit.messageHandlers[HANDLER];
        const post = handler.postMessage;
        return (text) => call(post, handler, text);
      }
      const webview = window.chrome.webview;
      const post = webview.postMessage;
      return (text) => call(post, webview, text);
    } catch (e) {
      return null;
    }
  }
  const post = channelPost();

  // One-shot callbacks keyed by random 32-bit ids.
  const callbacks = create(null);
  function freshId() {
    const word = new Uint32(1);
    do {
      randomValues(word);
    } while (word[0] in callbacks);
    return word[0];
  }
  function register(fn) {
    const id = freshId();
    callbacks[id] = fn;
    return id;
  }
  function forget(id) {
    delete callbacks[id];
  }
  function run(id, value) {
    const fn = callbacks[id];
    if (fn === undefined) return false;
    delete callbacks[id];
    fn(value);
    return true;
  }
  function runMessage(text, allowed) {
    let message;
    try {
      message = parse(text);
    } catch (e) {
      return false;
    }
    if (message === null || typeof message !== 'object') return false;
    const id = message.id;
    if (typeof id !== 'number' || (allowed && allowed.indexOf(id) < 0)) return false;
    return run(id, message.payload);
  }

  // After the policy refuses the endpoint once, the document stays on the
  // message channel for the rest of its life.
  let useChannel = fetchFn === null;
  window.addEventListener('securitypolicyviolation', (event) => {
    if (typeof event.blockedURI === 'string' && event.blockedURI.startsWith(ENDPOINT)) {
      useChannel = true;
    }
  });

  function sendByChannel(body, error) {
    if (post === null) {
      run(error, 'the bridge has no channel to the host');
      return;
    }
    try {
      post(body);
    } catch (e) {
      run(error, 'the bridge could not reach the host');
    }
  }

  function sendByFetch(operation, body, callback, error) {
    const headers = create(null);
    headers['Content-Type'] = 'text/plain';
    const init = create(null);
    init.method = 'POST';
    init.body = body;
    init.headers = headers;
    init.cache = 'no-store';
    then(
      fetchFn(ENDPOINT + encode(operation), init),
      (response) => {
        // The host never got the body (some engines lose it on its way):
        // this request and every later one go by the message channel.
        if (call(responseStatus, response) === RESEND && post !== null) {
          useChannel = true;
          sendByChannel(body, error);
          return;
        }
        const ok = call(responseOk, response);
        then(
          responseText(response),
          (text) => {
            // A refusal without a callback id comes back as plain text.
            if (!runMessage(text, [callback, error])) {
              run(error, ok ? 'the bridge answer was not understood' : text);
            }
          },
          () => run(error, 'the bridge answer could not be read'));
      },
      () => {
        // Refused before any answer: the policy (or the engine) will not
        // send there. Switch for good and send this one the other way.
        useChannel = true;
        sendByChannel(body, error);
      });
  }

  function request(operation, args) {
    return new PromiseCtor((resolve, reject) => {
      const callback = register((value) => {
        forget(error);
        resolve(value);
      });
      const error = register((failure) => {
        forget(callback);
        reject(failure);
      });
      const message = create(null);
      message.operation = operation;
      message.args = args;
      message.callback = callback;
      message.error = error;
      message.token = TOKEN;
      const body = stringify(message);
      if (useChannel) {
        sendByChannel(body, error);
      } else {
        sendByFetch(operation, body, callback, error);
      }
    });
  }

  // Arguments travel in objects without a prototype, so nothing the page
  // puts on Object.prototype (toJSON, getters) runs on a request.
  function argsOf(fields) {
    const args = create(null);
    const names = keys(fields);
    for (let i = 0; i < names.length; i++) args[names[i]] = fields[names[i]];
    return args;
  }

  const metadata = freeze({
    currentWindow: freeze({ label: WINDOW_LABEL }),
    currentWebview: freeze({ windowLabel: WINDOW_LABEL, label: WEBVIEW_LABEL }),
  });

  // One method per operation of the host's table, each sending the
  // handle's label and its own arguments in order.
  function method(label, entry) {
    const operation = entry[1];
    const params = entry[2];
    return (...values) => {
      const args = create(null);
      args.label = label;
      for (let i = 0; i < params.length; i++) args[params[i]] = values[i];
      return request(operation, args);
    };
  }
  function handle(label) {
    const methods = { label: label };
    for (let i = 0; i < OPERATIONS.length; i++) {
      methods[OPERATIONS[i][0]] = method(label, OPERATIONS[i]);
    }
    return freeze(methods);
  }
  const ownWindow = handle(metadata.currentWindow.label);

  const host = freeze({
    hostWindow() {
      return ownWindow;
    },
    invoke(operation, args) {
      return request(String(operation), argsOf(args === undefined || args === null ? {} : args));
    },
  });

  define(window, '__HOST__', { value: host, writable: false, configurable: false, enumerable: false });
  define(window, ANSWER, {
    value: function (text) {
      return runMessage(String(text), null);
    },
    writable: false,
    configurable: false,
    enumerable: false,
  });
  if (CHANNEL === 'webview2' && post !== null) {
    window.chrome.webview.addEventListener('message', (event) => {
      if (typeof event.data === 'string') runMessage(event.data, null);
    });
  }
})();
)JS";

// The table's operations as the script's OPERATIONS, in plain ASCII.
std::string page_methods() {
  nlohmann::json list = nlohmann::json::array();
  for (const Operation& operation : operations()) {
    nlohmann::json names = nlohmann::json::array();
    for (const Argument& argument : operation.arguments) names.push_back(argument.name);
    list.push_back({operation.page_method, operation.name, std::move(names)});
  }
  return list.dump(-1, ' ', /*ensure_ascii=*/true);
}

}  // namespace

std::string json_string_literal(std::string_view text) {
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', /*ensure_ascii=*/true, nlohmann::json::error_handler_t::replace);
}

std::string injected_script(const InjectedScriptConfig& config) {
  const std::vector<std::pair<std::string_view, std::string>> values = {
      {"@TOKEN@", json_string_literal(config.token)},
      {"@ENDPOINT@", json_string_literal(config.endpoint_base)},
      {"@WINDOW_LABEL@", json_string_literal(config.window_label)},
      {"@WEBVIEW_LABEL@", json_string_literal(config.webview_label)},
      {"@CHANNEL@",
       json_string_literal(config.channel == FallbackChannel::webkit_message_handler ? "webkit"
                                                                                     : "webview2")},
      {"@HANDLER@", json_string_literal(config.message_handler)},
      {"@ANSWER@", json_string_literal(config.answer_global)},
      {"@RESEND@", std::to_string(resend_by_channel_status)},
      {"@OPERATIONS@", page_methods()},
  };
  return fill_marks(script_template, values);
}

std::string fill_marks(std::string_view script,
                       const std::vector<std::pair<std::string_view, std::string>>& values) {
  std::string filled(script);
  for (const auto& [mark, value] : values) {
    const auto at = filled.find(mark);
    filled.replace(at, mark.size(), value);
  }
  return filled;
}

}  // namespace murbo::bridge
