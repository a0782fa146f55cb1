#include "win/webview2/bridge.hpp"

#include <windows.h>

#include <string_view>

#include "win/webview2/asset_scheme.hpp"
#include "win/webview2/co_task_string.hpp"
#include "win/webview2/com_ptr.hpp"

namespace murbo::win {
namespace {

// A request body as the engine hands it over, read up to one byte past the
// bridge's limit so that a larger one is seen as such; none when there is
// none or it cannot be read.
std::optional<std::string> read_body(IStream* stream) {
  if (!stream) return std::nullopt;
  std::string body;
  char buffer[4096];
  for (;;) {
    ULONG got = 0;
    const HRESULT result = stream->Read(buffer, sizeof buffer, &got);
    if (FAILED(result)) return std::nullopt;
    body.append(buffer, got);
    if (body.size() > bridge::max_body_size) return body;
    if (result != S_OK || got == 0) return body;
  }
}

std::optional<std::string> header_value(ICoreWebView2HttpRequestHeaders* headers,
                                        const wchar_t* name) {
  if (!headers) return std::nullopt;
  BOOL present = FALSE;
  if (FAILED(headers->Contains(name, &present)) || !present) return std::nullopt;
  CoTaskString value;
  if (FAILED(headers->GetHeader(name, value.put()))) return std::nullopt;
  return value.utf8();
}

std::optional<std::string_view> view(const std::optional<std::string>& text) {
  return text ? std::optional<std::string_view>(*text) : std::nullopt;
}

}  // namespace

bridge::Outcome serve_bridge_request(const bridge::Transport& transport,
                                     ICoreWebView2WebResourceRequest* request,
                                     const std::string& url, bridge::WindowOps& windows) {
  CoTaskString method;
  request->get_Method(method.put());
  ComPtr<ICoreWebView2HttpRequestHeaders> headers;
  request->get_Headers(headers.put());
  const auto origin = header_value(headers.get(), L"Origin");
  const auto referer = header_value(headers.get(), L"Referer");
  ComPtr<IStream> content;
  request->get_Content(content.put());
  const auto body = read_body(content.get());
  const std::string method_text = method.utf8();
  return transport.handle({method_text, url, view(origin), view(referer), view(body)}, windows);
}

std::optional<std::wstring> answer_web_message(const bridge::Transport& transport,
                                               ICoreWebView2WebMessageReceivedEventArgs* message,
                                               bridge::WindowOps& windows) {
  CoTaskString source;
  if (FAILED(message->get_Source(source.put()))) return std::nullopt;
  CoTaskString text;
  // Only the injected script's text messages are requests.
  if (FAILED(message->TryGetWebMessageAsString(text.put()))) return std::nullopt;
  const auto answer = transport.handle_message(text.utf8(), source.utf8(), windows);
  if (!answer) return std::nullopt;
  return utf8_to_wide(web_message_json(*answer));
}

}  // namespace murbo::win
