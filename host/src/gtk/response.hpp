#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/http.hpp"

namespace murbo::gtk {

// Finishes a URI scheme request with an HTTP answer: status and its reason
// phrase, the headers in order (Content-Type also as the response's own
// type), and `body`, which moves into the stream without a copy. The one
// place an answer of either scheme is built.
void finish_with_response(WebKitURISchemeRequest* request, int status, const HeaderList& headers,
                          std::string body);
void finish_with_response(WebKitURISchemeRequest* request, int status, const HeaderList& headers,
                          std::vector<std::uint8_t> body);

// Finishes it with an error of the GIO domain: the engine answers the page
// with a network error.
void finish_with_error(WebKitURISchemeRequest* request, GIOErrorEnum code, const char* text);

}  // namespace murbo::gtk
