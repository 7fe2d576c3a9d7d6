/*
 * Serves a custom URI scheme from the engine. WebKit calls on_request() for each load, which
 * passes the address and the request to the engine; finish_asset_request() later turns the
 * engine's reply into a WebKit response or an error.
 */
#include "platform/gtk/asset_scheme.h"

#include <libsoup/soup.h>

#include "platform/gtk/gobject_ptr.h"

namespace velumo::platform::gtk {

namespace {

void fail(WebKitURISchemeRequest* request, const char* text) {
  // Every failure carries the same error code, so only the text tells them apart. WebKit copies
  // the error, hence the free below.
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, text);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void on_request(WebKitURISchemeRequest* request, gpointer user_data) {
  // The locked pointer keeps the engine alive for the whole call.
  auto engine = link_of(user_data).engine.lock();
  if (!engine) {
    fail(request, "The application is closing");
    return;
  }
  engine->asset_requested(webkit_uri_scheme_request_get_uri(request), AssetExchange{request});
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, const std::string& scheme, LinkPtr link) {
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_request,
                                         hold_link(std::move(link)), release_link);
}

void finish_asset_request(WebKitURISchemeRequest* request, AssetReply reply) {
  // A non-empty failure wins: status, headers and body are then ignored.
  if (!reply.failure.empty()) {
    fail(request, reply.failure.c_str());
    return;
  }
  // Moved to the heap so that the GBytes can point into the string without copying it; the string
  // is deleted when the last reference to the bytes goes.
  auto* body = new std::string(std::move(reply.body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  const auto length = static_cast<gint64>(g_bytes_get_size(bytes));
  // The stream holds its own reference, so the data stays valid while WebKit reads it.
  g_bytes_unref(bytes);

  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(reply.status),
                                        reply.reason.c_str());
  webkit_uri_scheme_response_set_content_type(response.get(), reply.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : reply.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace velumo::platform::gtk
