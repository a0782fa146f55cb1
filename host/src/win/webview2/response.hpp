#pragma once

#include <cstddef>

#include "core/http.hpp"
#include "win/webview2/webview2_api.hpp"

namespace murbo::win {

// Sets an HTTP answer on a resource request: status and its reason phrase,
// the headers in order (format_headers) and `size` bytes of `body`, made by
// `environment`. False when the engine made or took none: the one place an
// answer of either origin is built.
bool put_response(ICoreWebView2Environment* environment,
                  ICoreWebView2WebResourceRequestedEventArgs* args, int status,
                  const HeaderList& headers, const void* body, std::size_t size);

}  // namespace murbo::win
