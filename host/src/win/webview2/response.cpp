#include "win/webview2/response.hpp"

#include <shlwapi.h>

#include <string>

#include "win/com_ptr.hpp"
#include "win/text.hpp"
#include "win/webview2/web_address.hpp"

namespace murbo::win {

bool put_response(ICoreWebView2Environment* environment,
                  ICoreWebView2WebResourceRequestedEventArgs* args, int status,
                  const HeaderList& headers, const void* body, std::size_t size) {
  if (!environment || !args) return false;
  ComPtr<IStream> stream;
  if (size > 0) {
    stream = ComPtr<IStream>::adopt(
        SHCreateMemStream(static_cast<const BYTE*>(body), static_cast<UINT>(size)));
    if (!stream) return false;
  }
  const std::wstring reason = utf8_to_wide(reason_phrase(status));
  const std::wstring header_text = utf8_to_wide(format_headers(headers));
  ComPtr<ICoreWebView2WebResourceResponse> response;
  if (FAILED(environment->CreateWebResourceResponse(stream.get(), status, reason.c_str(),
                                                    header_text.c_str(), response.put())) ||
      !response) {
    return false;
  }
  return SUCCEEDED(args->put_Response(response.get()));
}

}  // namespace murbo::win
