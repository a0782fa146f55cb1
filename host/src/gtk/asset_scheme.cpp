#include "gtk/asset_scheme.hpp"

#include <libsoup/soup.h>

#include <string>
#include <vector>

#include "core/asset_handler.hpp"
#include "gtk/gobject_ptr.hpp"

namespace murbo::gtk {
namespace {

const char* reason_phrase(int status) { return status == 200 ? "OK" : "Internal Server Error"; }

void answer_asset_request(WebKitURISchemeRequest* request, gpointer user_data) {
  const auto& context = *static_cast<const AppContext*>(user_data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  auto response = serve_asset(*context.assets, uri ? uri : "", context.page_origin, context.policy);

  // The body moves into GBytes without a copy; GLib frees it with the stream.
  auto* body = new std::vector<std::uint8_t>(std::move(response.body));
  GBytesPtr bytes(g_bytes_new_with_free_func(
      body->data(), body->size(),
      [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); }, body));
  const auto length = static_cast<gint64>(g_bytes_get_size(bytes.get()));
  auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));

  auto answer = adopt(webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_status(answer.get(), static_cast<guint>(response.status),
                                        reason_phrase(response.status));
  // Ownership of the headers passes to the response.
  auto* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
      webkit_uri_scheme_response_set_content_type(answer.get(), value.c_str());
    }
  }
  webkit_uri_scheme_response_set_http_headers(answer.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, answer.get());
}

}  // namespace

void register_asset_scheme(WebKitWebContext* web_context, const AppContext& context) {
  webkit_web_context_register_uri_scheme(web_context, context.asset_scheme.c_str(),
                                         answer_asset_request, const_cast<AppContext*>(&context),
                                         nullptr);
  auto* security = webkit_web_context_get_security_manager(web_context);
  // The page origin stays a plain (not secure) one, as on Windows; CORS lets
  // the page fetch from it like from a web server.
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security,
                                                              context.asset_scheme.c_str());
}

}  // namespace murbo::gtk
