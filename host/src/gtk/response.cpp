#include "gtk/response.hpp"

#include <libsoup/soup.h>

#include "core/ascii.hpp"
#include "gtk/gobject_ptr.hpp"

namespace murbo::gtk {
namespace {

// The body moves into GBytes; GLib frees it with the stream.
template <class Body>
GBytesPtr bytes_of(Body body) {
  auto* owned = new Body(std::move(body));
  return GBytesPtr(g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer data) { delete static_cast<Body*>(data); }, owned));
}

void finish(WebKitURISchemeRequest* request, int status, const HeaderList& headers,
            GBytesPtr bytes) {
  const auto length = static_cast<gint64>(g_bytes_get_size(bytes.get()));
  auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto response = adopt(webkit_uri_scheme_response_new(stream.get(), length));
  const std::string reason(reason_phrase(status));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), reason.c_str());
  // Ownership of the headers passes to the response.
  auto* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : headers) {
    soup_message_headers_append(soup_headers, name.c_str(), value.c_str());
    if (equals_ignoring_case(name, "Content-Type")) {
      webkit_uri_scheme_response_set_content_type(response.get(), value.c_str());
    }
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), soup_headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void finish_with_response(WebKitURISchemeRequest* request, int status, const HeaderList& headers,
                          std::string body) {
  finish(request, status, headers, bytes_of(std::move(body)));
}

void finish_with_response(WebKitURISchemeRequest* request, int status, const HeaderList& headers,
                          std::vector<std::uint8_t> body) {
  finish(request, status, headers, bytes_of(std::move(body)));
}

void finish_with_error(WebKitURISchemeRequest* request, GIOErrorEnum code, const char* text) {
  const GErrorPtr error(g_error_new_literal(G_IO_ERROR, code, text));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

}  // namespace murbo::gtk
