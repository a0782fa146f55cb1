#include "win/webview2/requests.hpp"

#include <exception>
#include <string>
#include <utility>

#include "win/co_task_string.hpp"
#include "win/com_ptr.hpp"
#include "win/webview2/page_server.hpp"

namespace murbo::win {
namespace {

bridge::HttpReply plain_failure(std::string body) {
  return {500, reason_phrase(500), {{"Content-Type", "text/plain"}}, std::move(body)};
}

}  // namespace

void sort_request(ICoreWebView2WebResourceRequestedEventArgs* args,
                  ICoreWebView2Environment* environment, WebViewBridge& bridge,
                  const AppContext& context, const WebOrigins& origins) {
  // Only our two origins are filtered here, so whatever cannot be read is
  // still answered: left alone it would go on to the network.
  ComPtr<ICoreWebView2WebResourceRequest> request;
  CoTaskString uri;
  if (FAILED(args->get_Request(request.put())) || !request || FAILED(request->get_Uri(uri.put()))) {
    return bridge.answer(args, plain_failure({}));
  }
  const std::string url = uri.utf8();
  try {
    switch (classify_request(url, origins)) {
      case RequestTarget::page:
        if (!serve_page(environment, args, url, context, origins)) bridge.answer_failed(args);
        return;
      case RequestTarget::bridge:
        return bridge.on_request(args, request.get(), url);
      case RequestTarget::other:
        return;  // not one of ours: the filters should not have sent it
    }
  } catch (const std::exception&) {
    // Out of memory while answering: a plain failure rather than letting
    // the request go on to the network.
    bridge.answer(args, plain_failure("internal error"));
  }
}

void sort_message(ICoreWebView2WebMessageReceivedEventArgs* args, WebViewBridge& bridge,
                  const std::function<void(const std::string&)>& on_json) {
  try {
    CoTaskString text;
    if (SUCCEEDED(args->TryGetWebMessageAsString(text.put()))) {
      bridge.on_message(args);
      return;
    }
    CoTaskString json;
    if (on_json && SUCCEEDED(args->get_WebMessageAsJson(json.put()))) on_json(json.utf8());
  } catch (const std::exception&) {
    // Nothing to answer with; the request simply stays unanswered.
  }
}

}  // namespace murbo::win
